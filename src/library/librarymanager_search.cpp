// Text search over the open library: keywords and analysis attributes always, embedding similarity while
// the embedding server runs.
#include "library/librarymanager.h"

#include "library/embeddingsearchcontrol.h"
#include "library/searchindex.h"
#include "library/searchranking.h"
#include "library/searchvocabulary.h"
#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "platform/freememory.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <memory>

namespace tarvel {

namespace {

// Embedding matches weaker than this are left out.
constexpr float semanticThreshold = 0.2f;

// A build that folded this many assets leaves enough freed memory behind to hand back; an edit's build
// folds one or a few and leaves next to none.
constexpr qsizetype foldedCountWorthReturningMemory = 10'000;

// The index builds' own thread. On the global pool a build queued behind the grid's thumbnail decodes
// while a search waited for it, and a running build took a thread from the ranking and the decodes. Each
// build takes from the one before, so they run one after the other anyway.
QThreadPool &searchIndexBuilds() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Search index"));
    return *pool;
}

// Whether `index`, of the list before `changes`, holds the searched fields that `list` holds now of every
// asset they edited in place before the appended ones: it then grows by the appended assets alone.
bool keepsSearchedFields(const QFuture<std::shared_ptr<const SearchIndex>> &index,
                         const AssetAppendLog::Changes &changes, const QList<Asset> &list) {
    for (const qsizetype position : changes.editedPositions) {
        if (position >= changes.size)
            continue; // among the appended assets, indexed with them as they are now
        // Asked of a ready index only: waiting for one being made would hold up the main thread.
        if (!index.isFinished() || position >= index.result()->size() || position >= list.size() ||
            !index.result()->holdsSearchedFieldsOf(position, list.at(position)))
            return false;
    }
    return true;
}

} // namespace

QFuture<std::shared_ptr<const SearchIndex>> LibraryManager::searchIndex() {
    const quint64 revision = m_assetAppendLog.revision();
    if (m_searchIndex.isValid() && m_searchIndexRevision == revision)
        return m_searchIndex;
    QFuture<std::shared_ptr<const SearchIndex>> earlier = m_searchIndex;
    const std::optional<AssetAppendLog::Changes> changes =
        earlier.isValid() ? m_assetAppendLog.changesSince(m_searchIndexRevision) : std::nullopt;
    const std::optional<qsizetype> grownFrom = changes && changes->size <= assets.get().size() &&
                                                       keepsSearchedFields(earlier, *changes, assets.get())
                                                   ? std::optional<qsizetype>(changes->size)
                                                   : std::nullopt;
    m_searchIndexRevision = revision;
    if (grownFrom == assets.get().size())
        return m_searchIndex; // edits of no searched field: the index stands for the changed list
    ++m_searchIndexBuildCount;
    m_searchIndexLease.reset(); // lent again below by a build that reads the whole list
    if (grownFrom) {
        // Only appended to since, or edited in fields the index does not hold: the index grows by the
        // appended assets, taken here, so no task holds the list (a held list would make the next append
        // copy every asset).
        m_searchIndex = runOnPool(&searchIndexBuilds(), [earlier, appended = assets.get().mid(*grownFrom)] {
            return std::make_shared<const SearchIndex>(*earlier.result(), appended);
        });
        return m_searchIndex;
    }
    // Otherwise the build takes what did not change from the index before it, waiting for that one if it
    // is still being made; a change of no searched field keeps that index.
    const std::shared_ptr<AssetListLease> lease = leaseAssets(AssetListLease::HandBack::wanted);
    m_searchIndexLease = lease;
    m_searchIndex = runOnPool(&searchIndexBuilds(), [lease, earlier]() mutable {
        std::shared_ptr<const SearchIndex> previous = earlier.isValid() ? earlier.result() : nullptr;
        earlier = {}; // an older index is not held longer than needed
        // The lease lets go of the manager's list before the build is reported done, and as soon as an edit
        // asks for it; the build then runs again over the edited list.
        std::shared_ptr<const SearchIndex> index =
            *lease->read([&previous](const QList<Asset> &list, const AssetListLease::Reading &reading) {
                return SearchIndex::updated(list, previous, &reading);
            });
        previous.reset();
        // Folding many assets spread its temporaries over the heaps of the pool's threads, between the
        // entries it keeps; freed, they would stay counted against the program (some 45 MiB at 100,000
        // assets) for as long as it runs.
        if (index->foldedCount() >= foldedCountWorthReturningMemory)
            returnFreeMemoryToSystem();
        return index;
    });
    return m_searchIndex;
}

void LibraryManager::keepSearchIndexAcross(quint64 revisionBefore) {
    if (m_searchIndex.isValid() && m_searchIndexRevision == revisionBefore)
        m_searchIndexRevision = m_assetAppendLog.revision();
}

QCoro::Task<QList<Asset>> LibraryManager::semanticSearch(QString query, qsizetype limit) {
    QPointer<LibraryManager> self(this);
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    if (terms.isEmpty())
        co_return QList<Asset>();
    const QList<Asset> assetSnapshot = assets.get();
    // The index of this list, ready or on its way: the ranking waits for it on its worker thread.
    const QFuture<std::shared_ptr<const SearchIndex>> index = searchIndex();
    const QList<Tag> tagSnapshot = tags.get();
    SearchRanking::SemanticScores semanticScores;

    EmbeddingSearchControl *embeddings = m_services.embeddingSearch;
    const bool serverRunning = co_await embeddings->isServerRunning();
    if (!self)
        co_return QList<Asset>();
    if (serverRunning) {
        // The stored embeddings still on their way to the service come first: ranked without them, the
        // search would miss every asset that only its meaning finds.
        if (const std::optional<TrackedTask> loading = embeddingWarmupTask.get(); loading && loading->handle.isRunning()) {
            try {
                co_await loading->handle.result();
            } catch (const CancellationError &) {
                // A close ended the load; the search goes on with what the service holds.
            }
            if (!self)
                co_return QList<Asset>();
        }
        const qsizetype cached = co_await embeddings->cachedEmbeddingCount();
        if (!self)
            co_return QList<Asset>();
        if (cached == 0)
            loadTextEmbeddings(); // for the next search; this one goes on without vectors
        const QString lowerQuery = query.toLower();
        const Result<QList<EmbeddingSearchControl::Match>> matches =
            co_await embeddings->semanticSearch(lowerQuery, 2 * limit, semanticThreshold);
        if (!self)
            co_return QList<Asset>();
        if (matches) {
            for (const auto &[assetID, similarity] : *matches)
                semanticScores.insert(assetID, similarity);
        } else {
            const QString failure = QStringLiteral("Text embedding search failed: ") + matches.error();
            Console::print(QStringLiteral("⚠️ ") + failure);
            lastEmbeddingFailure.set(failure);
        }
    }

    const QString loweredQuery = terms.first();
    // Named, not awaited within one expression: GCC 12 mishandles temporaries around a co_await.
    const QFuture<QList<Asset>> ranking = runOnPool([tagSnapshot, assetSnapshot, index, terms, loweredQuery,
                                                     semanticScores, limit] {
        QList<Asset> ranked;
        for (const qsizetype position :
             SearchRanking::rank(tagSnapshot, *index.result(), terms, loweredQuery, semanticScores, limit))
            ranked.append(assetSnapshot[position]);
        return ranked;
    });
    const QList<Asset> ranked = co_await ranking;
    co_return ranked;
}

} // namespace tarvel
