#pragma once

#include "browser/content/assetfiltering.h"
#include "browser/content/assetreloadsnapshot.h"
#include "platform/scheduledcall.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// Turns bursts of reload requests into one filtering pass: every request is numbered and restarts a quiet
// period; when it passes, a snapshot is taken on the main thread, filtered and sorted on a worker thread,
// and handed back only when no newer request came meanwhile (a newer one brings its own reload) — unless
// the newer one only follows up on it, adding to what it shows rather than making it wrong. It keeps what
// the last pass cached (the texts searched, the collection in display order) for the passes that follow
// over the same lists.
class ContentReloadPipeline final : public QObject {
    Q_OBJECT

public:
    using MakeSnapshot = std::function<AssetReloadSnapshot()>;
    // `editedThatPass`: of a snapshot that appends to the list shown, its edited assets that pass.
    using Apply = std::function<void(const AssetReloadSnapshot &snapshot, const ShownAssetList &filtered,
                                     const QList<Asset> &editedThatPass)>;

    static constexpr std::chrono::milliseconds quietPeriod{120};

    ContentReloadPipeline(Clock &clock, MakeSnapshot makeSnapshot, Apply apply, QObject *parent = nullptr);

    // When a requested pass starts: after the quiet period, which folds a burst of requests into one pass,
    // or at once, for a list that arrives whole (a library just opened) with no burst to wait for.
    enum class ReloadStart { afterQuietPeriod, now };

    void requestReload(ReloadStart start = ReloadStart::afterQuietPeriod);
    // A reload that adds to what the pass under way shows (a ranking that arrived for the search it
    // filters): that pass still hands back its result, and another follows after a quiet period. A quiet
    // period already under way is left as it is: the pass after it takes the addition in its snapshot.
    void requestFollowUpReload();
    // Lets go of what the last pass cached, so that a closed library's assets are not held in memory.
    void releaseCache();

    // The number of the newest request.
    quint64 generation() const { return m_generation; }
    // A quiet period or a filtering pass is under way.
    bool isBusy() const { return m_pendingCall.isPending() || m_passesRunning > 0; }
    // A quiet period is under way: the pass after it takes a snapshot of what holds then.
    bool isWaitingForQuiet() const { return m_pendingCall.isPending(); }
    // The passes started that filter a whole collection, not only what joins the list shown.
    quint64 wholeListPassCount() const { return m_wholeListPassCount; }

private:
    void scheduleReload();
    void startReload();

    Clock &m_clock;
    MakeSnapshot m_makeSnapshot;
    Apply m_apply;
    ScheduledCall m_pendingCall;
    quint64 m_generation = 0;
    quint64 m_firstCurrentGeneration = 0; // passes of earlier requests are stale
    quint64 m_appliedGeneration = 0;
    int m_passesRunning = 0;
    quint64 m_wholeListPassCount = 0;
    assetfiltering::ReloadPassCache m_cache;
};

} // namespace tarvel
