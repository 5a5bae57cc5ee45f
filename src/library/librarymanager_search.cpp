// Text search over the open library: keywords and analysis attributes always, embedding similarity while
// the embedding server runs.
#include "library/librarymanager.h"

#include "library/embeddingsearchcontrol.h"
#include "library/librarybuildthreads.h"
#include "library/searchindex.h"
#include "library/searchranking.h"
#include "library/searchvocabulary.h"
#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "platform/freememory.h"
#include "platform/poolrun.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace tarvel {

namespace {

// Embedding matches weaker than this are left out.
constexpr float semanticThreshold = 0.2f;

// A build that folded this many assets leaves enough freed memory behind to hand back; an edit's build
// folds one or a few and leaves next to none.
constexpr qsizetype foldedCountWorthReturningMemory = 10'000;

// Whether `index`, of the list before `changes`, holds the searched fields that `list` holds now of every
// asset they edited in place before the appended ones: it then stands for `list` once it holds the appended
// assets too.
bool keepsSearchedFields(const SearchIndex &index, const AssetAppendLog::Changes &changes, const AssetList &list) {
    if (index.size() != changes.size || changes.size > list.size())
        return false;
    return std::all_of(changes.editedPositions.cbegin(), changes.editedPositions.cend(), [&](qsizetype position) {
        // Among the appended assets, an edited one is indexed with them as it is now.
        return position >= changes.size || index.holdsSearchedFieldsOf(position, list.at(position));
    });
}

// The index of `list` made from `previous`, the index of an earlier list, `changes` being what changed
// since (none: not known). Edits of no searched field keep `previous`, appended assets are added to it;
// anything else is compared asset by asset and only the changed assets are folded again.
std::shared_ptr<const SearchIndex> indexFollowing(std::shared_ptr<const SearchIndex> previous,
                                                  const AssetList &list,
                                                  const std::optional<AssetAppendLog::Changes> &changes) {
    if (previous && changes && keepsSearchedFields(*previous, *changes, list)) {
        if (changes->size == list.size())
            return previous;
        return std::make_shared<const SearchIndex>(*previous, list.mid(changes->size));
    }
    std::shared_ptr<const SearchIndex> index = SearchIndex::updated(list, std::move(previous));
    // Folding many assets spread its temporaries over the heaps of the pool's threads, between the
    // entries it keeps; freed, they would stay counted against the program (some 45 MiB at 100,000
    // assets) for as long as it runs.
    if (index->foldedCount() >= foldedCountWorthReturningMemory)
        returnFreeMemoryToSystem();
    return index;
}

} // namespace

QFuture<std::shared_ptr<const SearchIndex>> LibraryManager::searchIndex() {
    const quint64 revision = m_assetAppendLog.revision();
    if (m_searchIndex.isValid() && m_searchIndexRevision == revision)
        return m_searchIndex;
    const AssetList list = assets.get();
    QFuture<std::shared_ptr<const SearchIndex>> earlier = m_searchIndex;
    const std::optional<AssetAppendLog::Changes> changes =
        earlier.isValid() ? m_assetAppendLog.changesSince(m_searchIndexRevision) : std::nullopt;
    m_searchIndexRevision = revision;
    // Edits of no searched field, told by a ready index: it stands for the changed list, with no build.
    // (Asked of a ready index only: waiting for one being made would hold up the main thread; the build
    // asks it instead.)
    if (changes && changes->size == list.size() && earlier.isFinished() &&
        keepsSearchedFields(*earlier.result(), *changes, list))
        return m_searchIndex;
    ++m_searchIndexBuildCount;
    // The build reads the copy of the list taken here, whatever changes meanwhile: its index is of that
    // list, at this revision. It takes what did not change from the index before it, waiting for that one
    // if it is still being made.
    m_searchIndex = runOnPool(&searchIndexBuilds(), [earlier, list, changes]() mutable {
        std::shared_ptr<const SearchIndex> previous = earlier.isValid() ? earlier.result() : nullptr;
        earlier = {}; // an older index is not held longer than needed
        return indexFollowing(std::move(previous), list, changes);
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
    // The ranking reads this copy of the list alone, whatever changes while the search runs. Its index, ready
    // or on its way, is of this list, or of an earlier one that differs from it in no searched field, asset
    // for asset at the same places (see searchIndex).
    const AssetList assetSnapshot = assets.get();
    const QFuture<std::shared_ptr<const SearchIndex>> indexing = searchIndex();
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

    // Awaited here rather than by the ranking on a pool thread, which would sit blocked while it is made.
    const std::shared_ptr<const SearchIndex> index = co_await indexing;
    if (!self)
        co_return QList<Asset>();
    const QString loweredQuery = terms.first();
    // Named, not awaited within one expression: GCC 12 mishandles temporaries around a co_await.
    const QFuture<QList<Asset>> ranking = runOnPool([tagSnapshot, assetSnapshot, index, terms, loweredQuery,
                                                     semanticScores, limit] {
        QList<Asset> ranked;
        for (const qsizetype position :
             SearchRanking::rank(tagSnapshot, *index, terms, loweredQuery, semanticScores, limit)) {
            // The same asset at the same place, as the index is of this list: read by the index's own id,
            // never by a place in another list.
            if (position < assetSnapshot.size() && assetSnapshot.at(position).id == index->rankedFacts(position).id)
                ranked.append(assetSnapshot.at(position));
        }
        return ranked;
    });
    const QList<Asset> ranked = co_await ranking;
    co_return ranked;
}

} // namespace tarvel
