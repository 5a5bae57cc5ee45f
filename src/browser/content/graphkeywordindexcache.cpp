#include "browser/content/graphkeywordindexcache.h"

#include "browser/content/graphkeywordindex.h"
#include "library/librarymanager.h"
#include "platform/clock.h"
#include "platform/poolrun.h"

#include <QFutureWatcher>

namespace tarvel {

GraphKeywordIndexCache::GraphKeywordIndexCache(LibraryManager &library, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_clock(clock)
    , m_revision(library.assetAppendLog().revision()) {
    // Numbered, not kept: views read the manager's list when they need it.
    m_library.assets.observe(this, [this](const AssetList &) { listDidChange(); });
    if (!m_library.assets.get().isEmpty())
        listDidChange();
}

GraphKeywordIndexCache::~GraphKeywordIndexCache() { m_pendingBuild.cancel(); }

GraphKeywordIndexCache::Snapshot GraphKeywordIndexCache::snapshot() const {
    return {m_library.assets.get(), m_revision, hasCurrentIndex() ? m_index : nullptr};
}

bool GraphKeywordIndexCache::hasCurrentIndex() const { return m_index && m_index->isBuiltOver(m_revision); }

std::optional<qsizetype> GraphKeywordIndexCache::sizeOfExtendable(const GraphKeywordIndex &index) const {
    const std::optional<AssetAppendLog::Changes> changes =
        m_library.assetAppendLog().changesSince(index.revision());
    if (index.revision() == 0 || !changes || changes->size != index.size())
        return std::nullopt;
    // An asset appended since and then edited in place (a capture's analysis) is read as it is now with the
    // appended ones; an edit of an asset the index holds may have changed its words.
    if (!changes->editedPositions.isEmpty() && changes->editedPositions.first() < changes->size)
        return std::nullopt;
    return changes->size;
}

void GraphKeywordIndexCache::adopt(std::shared_ptr<const GraphKeywordIndex> index) {
    if (!index || hasCurrentIndex() || !sizeOfExtendable(*index))
        return;
    if (!m_index || index->revision() > m_index->revision())
        m_index = std::move(index);
}

void GraphKeywordIndexCache::listDidChange() {
    // The manager's own observer comes first, so its log already numbers this change.
    m_revision = m_library.assetAppendLog().revision();
    if (m_index && !sizeOfExtendable(*m_index))
        m_index.reset(); // of a list that is gone
    m_pendingBuild.cancel();
    m_pendingBuild = m_clock.callAfter(quietPeriod, this, [this] { buildInBackground(); });
}

void GraphKeywordIndexCache::buildInBackground() {
    const quint64 revision = m_revision;
    if (hasCurrentIndex() || m_buildingRevision == revision)
        return;
    const AssetList assets = m_library.assets.get();
    if (assets.isEmpty())
        return; // a closed or empty library: nothing to look up
    m_buildingRevision = revision;
    using Watcher = QFutureWatcher<std::shared_ptr<const GraphKeywordIndex>>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, revision] {
        watcher->deleteLater();
        if (m_buildingRevision == revision)
            m_buildingRevision = 0;
        adopt(watcher->result());
    });
    const std::optional<qsizetype> indexedSize = m_index ? sizeOfExtendable(*m_index) : std::nullopt;
    // Extended when the appended assets are fewer than those indexed: the task takes them and the earlier
    // index.
    if (indexedSize && assets.size() - *indexedSize <= *indexedSize) {
        watcher->setFuture(runOnPool([earlier = m_index, appended = assets.mid(*indexedSize), revision] {
            return std::make_shared<const GraphKeywordIndex>(*earlier, appended, revision);
        }));
        return;
    }
    // Over the copy taken here: an index of a list changed meanwhile is adopted only when the current list
    // grew from it, and the change schedules the next build.
    watcher->setFuture(runOnPool(
        [assets, revision] { return std::make_shared<const GraphKeywordIndex>(assets, revision); }));
}

} // namespace tarvel
