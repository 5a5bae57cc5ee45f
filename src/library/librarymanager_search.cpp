// Text search over the open library: keywords and analysis attributes always, embedding similarity while
// the embedding server runs.
#include "library/librarymanager.h"

#include "library/embeddingsearchcontrol.h"
#include "library/searchranking.h"
#include "library/searchvocabulary.h"
#include "platform/console.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace tarvel {

namespace {

// Embedding matches weaker than this are left out.
constexpr float semanticThreshold = 0.2f;

} // namespace

QCoro::Task<QList<Asset>> LibraryManager::semanticSearch(QString query, qsizetype limit) {
    QPointer<LibraryManager> self(this);
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    if (terms.isEmpty())
        co_return QList<Asset>();
    const QList<Asset> assetSnapshot = assets.get();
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
    const QFuture<QList<Asset>> ranking =
        QtConcurrent::run([tagSnapshot, assetSnapshot, terms, loweredQuery, semanticScores, limit] {
            return SearchRanking::rank(tagSnapshot, assetSnapshot, terms, loweredQuery, semanticScores, limit);
        });
    const QList<Asset> ranked = co_await ranking;
    co_return ranked;
}

} // namespace tarvel
