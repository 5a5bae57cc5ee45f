// Text search over the open library: keywords and analysis attributes always, embedding similarity while
// the embedding server runs.
#include "library/librarymanager.h"

#include "library/embeddingsearchcontrol.h"
#include "library/searchranking.h"
#include "library/searchrankingindex.h"
#include "library/searchvocabulary.h"
#include "platform/console.h"

#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <memory>

namespace tarvel {

namespace {

// Embedding matches weaker than this are left out.
constexpr float semanticThreshold = 0.2f;

// A ranking, and the index it was made over.
struct IndexedRanking {
    QList<Asset> ranked;
    std::shared_ptr<const SearchRankingIndex> index;
};

} // namespace

void LibraryManager::prepareRankingIndexInBackground() {
    using Watcher = QFutureWatcher<std::shared_ptr<const SearchRankingIndex>>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, revision = m_assetsRevision] {
        watcher->deleteLater();
        adoptRankingIndex(watcher->result(), revision);
    });
    watcher->setFuture(QtConcurrent::run(
        [list = assets.get()] { return std::make_shared<const SearchRankingIndex>(list); }));
}

void LibraryManager::adoptRankingIndex(std::shared_ptr<const SearchRankingIndex> index, quint64 revision) {
    if (revision <= m_rankingIndexRevision)
        return;
    m_rankingIndex = std::move(index);
    m_rankingIndexRevision = revision;
}

QCoro::Task<QList<Asset>> LibraryManager::semanticSearch(QString query, qsizetype limit) {
    QPointer<LibraryManager> self(this);
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    if (terms.isEmpty())
        co_return QList<Asset>();
    const QList<Asset> assetSnapshot = assets.get();
    const quint64 revision = m_assetsRevision;
    // The index kept of an earlier list lends the ranking the texts of the assets that did not change.
    const std::shared_ptr<const SearchRankingIndex> keptIndex = m_rankingIndex;
    const bool keptIndexIsCurrent = keptIndex && m_rankingIndexRevision == revision;
    const QList<Tag> tagSnapshot = tags.get();
    SearchRanking::SemanticScores semanticScores;

    EmbeddingSearchControl *embeddings = m_services.embeddingSearch;
    const bool serverRunning = co_await embeddings->isServerRunning();
    if (!self)
        co_return QList<Asset>();
    if (serverRunning) {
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
            Console::print(QStringLiteral("⚠️ Text embedding search failed: ") + matches.error());
        }
    }

    const QString loweredQuery = terms.first();
    const QFuture<IndexedRanking> ranking = QtConcurrent::run([tagSnapshot, assetSnapshot, keptIndex,
                                                                keptIndexIsCurrent, terms, loweredQuery,
                                                                semanticScores, limit] {
        const std::shared_ptr<const SearchRankingIndex> index =
            keptIndexIsCurrent ? keptIndex
                               : std::make_shared<const SearchRankingIndex>(assetSnapshot, keptIndex.get());
        IndexedRanking result{{}, index};
        for (const qsizetype position :
             SearchRanking::rank(tagSnapshot, *index, terms, loweredQuery, semanticScores, limit))
            result.ranked.append(assetSnapshot[position]);
        return result;
    });
    const IndexedRanking result = co_await ranking;
    if (self)
        adoptRankingIndex(result.index, revision);
    co_return result.ranked;
}

} // namespace tarvel
