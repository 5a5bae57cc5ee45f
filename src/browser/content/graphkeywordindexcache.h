#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "platform/scheduledcall.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvel {

class Clock;
class GraphKeywordIndex;
class LibraryManager;

// The similarity graph's keyword index of the library's current list. It is built in the background once
// the list has been left alone for a moment after a load or a change, so that an opening finds it ready;
// an opening that comes first builds it itself off the main thread and hands it back here. After changes
// that only appended assets (an import, a capture, edited in place after it by its analysis) the kept index
// is extended by the appended assets; any other change drops the kept index at once and the next one is
// built over the whole list. Each build reads a copy of the list as it was when the build started.
class GraphKeywordIndexCache final : public QObject {
    Q_OBJECT

public:
    // How long the list must stay unchanged before the index is built: an import or a batch of edits
    // changes it many times in a row.
    static constexpr std::chrono::milliseconds quietPeriod{1000};

    GraphKeywordIndexCache(LibraryManager &library, Clock &clock, QObject *parent = nullptr);
    ~GraphKeywordIndexCache() override;

    // The library's list as it is now, its revision, and its index when one is built.
    struct Snapshot {
        AssetList assets;
        quint64 revision = 0;
        std::shared_ptr<const GraphKeywordIndex> index;
    };
    Snapshot snapshot() const;
    // Keeps an index an opening or a build made, when it is of the current list or of one the current list
    // only grew from, and newer than the index kept.
    void adopt(std::shared_ptr<const GraphKeywordIndex> index);

    // The index kept, when one of the current list is (for tests).
    bool hasCurrentIndex() const;

private:
    void listDidChange();
    void buildInBackground();
    // How long the library's list was at the index's revision, when the list only grew since (its
    // appended assets perhaps edited in place).
    std::optional<qsizetype> sizeOfExtendable(const GraphKeywordIndex &index) const;

    LibraryManager &m_library;
    Clock &m_clock;
    quint64 m_revision = 0; // the manager's append log's revision of its current list
    quint64 m_buildingRevision = 0;
    ScheduledCall m_pendingBuild;
    // Of the current list, or of one it only grew from (then extended by the next build), or none.
    std::shared_ptr<const GraphKeywordIndex> m_index;
};

} // namespace tarvel
