#pragma once

#include "browser/content/assetfiltering.h"
#include "browser/content/assetreloadsnapshot.h"
#include "platform/scheduledcall.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// Turns bursts of reload requests into one filtering pass: every request is numbered and restarts a quiet
// period; when it passes, a snapshot is taken on the main thread, filtered and sorted on a worker thread,
// and handed back only when no newer request came meanwhile (a newer one brings its own reload). It keeps
// what the last pass cached (the texts searched, the collection in display order) for the passes that
// follow over the same lists. Once a list is shown, its searchable texts are indexed in the background,
// so that the first keystroke after an open or a change costs what the next ones cost.
class ContentReloadPipeline final : public QObject {
    Q_OBJECT

public:
    using MakeSnapshot = std::function<AssetReloadSnapshot()>;
    using Apply = std::function<void(const AssetReloadSnapshot &snapshot, const QList<Asset> &filtered)>;

    static constexpr std::chrono::milliseconds quietPeriod{120};

    ContentReloadPipeline(Clock &clock, MakeSnapshot makeSnapshot, Apply apply, QObject *parent = nullptr);

    void requestReload();
    // Lets go of what the last pass cached, so that a closed library's assets are not held in memory.
    void releaseCache();

    // The number of the newest request.
    quint64 generation() const { return m_generation; }
    // A quiet period or a filtering pass is under way.
    bool isBusy() const { return m_pendingCall.isPending() || m_passesRunning > 0; }
    // A quiet period is under way: the pass after it takes a snapshot of what holds then.
    bool isWaitingForQuiet() const { return m_pendingCall.isPending(); }
    // The revision of the library list whose texts are indexed and ready for a search; 0 for none.
    quint64 indexedRevision() const;

private:
    void startReload();
    // Indexes the searchable texts of a library list from its fields on a worker thread, unless that
    // list's index is ready or on its way.
    void indexTextsInBackground(std::shared_ptr<assetfiltering::ListFields> fields);
    // The same for a list whose fields no pass took (one that only filtered appended assets): they are
    // taken on the worker thread, which lets go of the list as soon as it has them.
    void indexTextsInBackground(const QList<Asset> &libraryAssets, quint64 revision);
    // After a pass that only filtered appended assets: the cached index extended by their fields, when it
    // is of a list they were appended to, else indexTextsInBackground.
    void indexAppendedTextsInBackground(const AssetReloadSnapshot &snapshot);
    // Makes the index of the list at `revision` with `makeIndex` on a worker thread, handing it the cached
    // index of an earlier list.
    using MakeIndex = std::function<std::shared_ptr<const AssetTextIndex>(const AssetTextIndex *earlier)>;
    void indexInBackground(quint64 revision, MakeIndex makeIndex);
    // Keeps `index` when it is of a newer list than the cached one.
    void adoptTextIndex(std::shared_ptr<const AssetTextIndex> index);

    Clock &m_clock;
    MakeSnapshot m_makeSnapshot;
    Apply m_apply;
    ScheduledCall m_pendingCall;
    quint64 m_generation = 0;
    int m_passesRunning = 0;
    assetfiltering::ReloadPassCache m_cache;
    quint64 m_indexingRevision = 0; // the list being indexed in the background, if any
    QFuture<std::shared_ptr<const AssetTextIndex>> m_indexing; // its index, handed to a pass that searches it
    quint64 m_cacheEpoch = 0;       // counts releases: an index begun before one is of a closed library
};

} // namespace tarvel
