#include "browser/content/graphkeywordindexcache.h"

#include "browser/content/graphkeywordindex.h"
#include "library/librarymanager.h"
#include "platform/clock.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvel {

GraphKeywordIndexCache::GraphKeywordIndexCache(LibraryManager &library, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_clock(clock) {
    // Counted, not kept: a kept copy of the manager's list would make its next edit copy every asset.
    m_library.assets.observe(this, [this](const QList<Asset> &) { listDidChange(); });
    if (!m_library.assets.get().isEmpty())
        listDidChange();
}

GraphKeywordIndexCache::~GraphKeywordIndexCache() { m_pendingBuild.cancel(); }

GraphKeywordIndexCache::Snapshot GraphKeywordIndexCache::snapshot() const {
    return {m_library.assets.get(), m_revision, hasCurrentIndex() ? m_index : nullptr};
}

bool GraphKeywordIndexCache::hasCurrentIndex() const { return m_index && m_index->isBuiltOver(m_revision); }

void GraphKeywordIndexCache::adopt(std::shared_ptr<const GraphKeywordIndex> index) {
    if (index && index->isBuiltOver(m_revision) && !hasCurrentIndex())
        m_index = std::move(index);
}

void GraphKeywordIndexCache::listDidChange() {
    ++m_revision;
    m_index.reset(); // of a list that is gone
    m_pendingBuild.cancel();
    m_pendingBuild = m_clock.callAfter(quietPeriod, this, [this] { buildInBackground(); });
}

void GraphKeywordIndexCache::buildInBackground() {
    const quint64 revision = m_revision;
    if (hasCurrentIndex() || m_buildingRevision == revision)
        return;
    Snapshot list = snapshot();
    if (list.assets.isEmpty())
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
    watcher->setFuture(QtConcurrent::run(
        [list = std::move(list)] { return std::make_shared<const GraphKeywordIndex>(list.assets, list.revision); }));
}

} // namespace tarvel
