#include "browser/content/contentreloadpipeline.h"

#include "browser/content/assettextindex.h"
#include "browser/content/searchablefields.h"
#include "platform/clock.h"
#include "platform/threadpools.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvel {

namespace {

// The reload passes' own threads: a pass is what the user waits for after a keystroke, so it must not
// queue behind the search ranking's blocks or the thumbnail work on the global pool.
QThreadPool &reloadPool() {
    static QThreadPool *pool = newThreadPool(QStringLiteral("Content reload"), QThread::idealThreadCount());
    return *pool;
}

} // namespace

ContentReloadPipeline::ContentReloadPipeline(Clock &clock, MakeSnapshot makeSnapshot, Apply apply, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_makeSnapshot(std::move(makeSnapshot))
    , m_apply(std::move(apply)) {}

void ContentReloadPipeline::requestReload() {
    ++m_generation;
    m_pendingCall.cancel();
    m_pendingCall = m_clock.callAfter(quietPeriod, this, [this] { startReload(); });
}

void ContentReloadPipeline::releaseCache() {
    m_cache = {};
    ++m_cacheEpoch;
    m_indexingRevision = 0;
    m_indexing = {};
}

quint64 ContentReloadPipeline::indexedRevision() const {
    return m_cache.textIndex ? m_cache.textIndex->revision() : 0;
}

void ContentReloadPipeline::startReload() {
    const quint64 generation = m_generation;
    auto snapshot = std::make_shared<const AssetReloadSnapshot>(m_makeSnapshot());
    ++m_passesRunning;
    using Watcher = QFutureWatcher<assetfiltering::FilteredAssets>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, snapshot, generation] {
        watcher->deleteLater();
        --m_passesRunning;
        assetfiltering::FilteredAssets result = watcher->result();
        std::shared_ptr<assetfiltering::ListFields> unindexed = std::exchange(result.cache.unindexedFields, nullptr);
        // An index finished in the background while the pass ran may be newer than the pass's.
        std::shared_ptr<const AssetTextIndex> indexedMeanwhile = std::move(m_cache.textIndex);
        m_cache = std::move(result.cache);
        adoptTextIndex(std::move(indexedMeanwhile));
        // A newer request has its own reload coming; this result would only flash stale content.
        if (generation == m_generation) {
            m_apply(*snapshot, result.assets);
            if (unindexed)
                indexTextsInBackground(std::move(unindexed));
            else if (snapshot->appendsToShown)
                indexAppendedTextsInBackground(*snapshot);
        }
    });
    assetfiltering::ReloadPassCache cache = m_cache;
    if (m_indexingRevision != 0) {
        cache.indexOnItsWay = m_indexing;
        cache.indexOnItsWayRevision = m_indexingRevision;
    }
    watcher->setFuture(QtConcurrent::run(&reloadPool(), [snapshot, cache = std::move(cache)] {
        return assetfiltering::filterReloadSnapshot(*snapshot, cache);
    }));
}

void ContentReloadPipeline::indexTextsInBackground(std::shared_ptr<assetfiltering::ListFields> fields) {
    const quint64 revision = fields->revision;
    indexInBackground(revision, [fields = std::move(fields)](const AssetTextIndex *earlier) {
        return std::make_shared<const AssetTextIndex>(std::move(*fields), earlier);
    });
}

void ContentReloadPipeline::indexTextsInBackground(const QList<Asset> &libraryAssets, quint64 revision) {
    if (revision == 0 || libraryAssets.isEmpty())
        return;
    // Held only until its fields are taken: a held copy of the manager's list makes its next append copy
    // every asset.
    auto list = std::make_shared<QList<Asset>>(libraryAssets);
    indexInBackground(revision, [list, revision](const AssetTextIndex *earlier) {
        assetfiltering::ListFields fields = assetfiltering::ListFields::of(*list, revision);
        *list = {};
        return std::make_shared<const AssetTextIndex>(std::move(fields), earlier);
    });
}

void ContentReloadPipeline::indexAppendedTextsInBackground(const AssetReloadSnapshot &snapshot) {
    const std::shared_ptr<const AssetTextIndex> indexed = m_cache.textIndex;
    const std::optional<qsizetype> indexedSize = snapshot.librarySizeAtTextIndex;
    if (!indexed || indexed->revision() != snapshot.textIndexRevision || !indexedSize ||
        *indexedSize > snapshot.libraryAssets.size()) {
        indexTextsInBackground(snapshot.libraryAssets, snapshot.libraryRevision);
        return;
    }
    // The few appended assets' fields are taken here; the index's own fields give the rest, so no task
    // holds the manager's list.
    auto appended = std::make_shared<assetfiltering::ListFields>(
        assetfiltering::ListFields::of(snapshot.libraryAssets.mid(*indexedSize), snapshot.libraryRevision));
    indexInBackground(snapshot.libraryRevision, [indexed, appended](const AssetTextIndex *) {
        return std::make_shared<const AssetTextIndex>(indexed->fieldsFollowedBy(std::move(*appended)),
                                                      indexed.get());
    });
}

void ContentReloadPipeline::indexInBackground(quint64 revision, MakeIndex makeIndex) {
    if (m_indexingRevision == revision || indexedRevision() == revision)
        return;
    m_indexingRevision = revision;
    using Watcher = QFutureWatcher<std::shared_ptr<const AssetTextIndex>>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, revision, epoch = m_cacheEpoch] {
        watcher->deleteLater();
        if (epoch != m_cacheEpoch)
            return;
        if (m_indexingRevision == revision) {
            m_indexingRevision = 0;
            m_indexing = {};
        }
        adoptTextIndex(watcher->result());
    });
    m_indexing = QtConcurrent::run(
        [makeIndex = std::move(makeIndex), earlier = m_cache.textIndex] { return makeIndex(earlier.get()); });
    watcher->setFuture(m_indexing);
}

void ContentReloadPipeline::adoptTextIndex(std::shared_ptr<const AssetTextIndex> index) {
    if (index && (!m_cache.textIndex || index->revision() > m_cache.textIndex->revision()))
        m_cache.textIndex = std::move(index);
}

} // namespace tarvel
