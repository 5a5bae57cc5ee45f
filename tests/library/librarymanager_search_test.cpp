#include "visionqueuefixture.h"

#include "library/libraryservices.h"
#include "library/searchindex.h"
#include "library/searchranking.h"
#include "library/searchvocabulary.h"
#include "library/textembeddingcontrol.h"
#include "platform/blockingwait.h"
#include "support/busyglobalpool.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScopeGuard>

#include <algorithm>

namespace tarvel::test {
namespace {

// A list long enough that its index is still being made when a search follows at once.
QList<Asset> largeList() {
    QList<Asset> assets;
    for (int number = 0; number < 20'000; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = number % 100 == 0 ? QStringLiteral("Login screen %1").arg(number)
                                       : QStringLiteral("Settings screen %1").arg(number);
        asset.notes = QStringLiteral("Reference from a review of onboarding flows");
        asset.aiCaption = QStringLiteral("A mobile app screen with a header and a tab bar");
        assets.append(asset);
    }
    return assets;
}

// The embedding service's cache as the application has it: the load fills what the search finds. The load
// ends when the test lets it, as a load of 100,000 stored vectors takes its time.
class SlowlyLoadedEmbeddings final : public TextEmbeddingControl {
public:
    explicit SlowlyLoadedEmbeddings(FakeEmbeddingSearch &search)
        : m_search(search) {
        m_loadMayEnd.start();
    }
    ~SlowlyLoadedEmbeddings() override { letLoadEnd(); }

    QCoro::Task<QList<Uuid>> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) override {
        const QFuture<void> mayEnd = m_loadMayEnd.future();
        co_await mayEnd;
        for (const auto &[assetID, vector] : embeddings) {
            m_search.cache.insert(assetID, vector);
            m_search.matches.append({assetID, 0.9f});
        }
        co_return {};
    }
    QCoro::Task<void> clearEmbeddingCache() override {
        m_search.cache.clear();
        m_search.matches.clear();
        co_return;
    }
    void letLoadEnd() {
        if (!m_loadMayEnd.future().isFinished())
            m_loadMayEnd.finish();
    }

private:
    FakeEmbeddingSearch &m_search;
    QPromise<void> m_loadMayEnd;
};

TEST_F(VisionQueueTest, a_search_while_the_stored_embeddings_load_waits_for_them_and_finds_what_only_they_find) {
    SlowlyLoadedEmbeddings slowLoad(embeddings);
    LibraryServices services = recording.services();
    services.visionInference = &vision;
    services.embeddingSearch = &embeddings;
    services.textEmbedding = &slowLoad;
    manager->setServices(services);
    // Closed while this test's service still exists: the fixture's own close comes after it has gone.
    const auto closeFirst = qScopeGuard([this] {
        close();
        settle();
    });
    const Asset wave = addAsset(QStringLiteral("IMG_0001")); // no word of the query in any of its texts
    ASSERT_TRUE(blockingWait(database.updateEmbedding(wave.id, QByteArray("\x00\x00\x80\x3f", 4))));
    const Library library = *manager->currentLibrary.get();
    close();
    settle();
    ASSERT_TRUE(open(library));

    QCoro::Task<QList<Asset>> searching = manager->semanticSearch(QStringLiteral("ocean"), 10);
    settle();
    EXPECT_FALSE(searching.isReady()) << "the search waits for the embeddings still being loaded";
    slowLoad.letLoadEnd();
    const QList<Asset> found = blockingWait(std::move(searching));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, wave.id);
}

TEST_F(VisionQueueTest, a_search_while_the_index_is_being_made_waits_for_that_build_and_ranks_as_after_it) {
    embeddings.running = false;
    const QList<Asset> list = largeList();
    manager->assets.set(list);
    const quint64 buildsBefore = manager->searchIndexBuildCount();
    clock.advance(LibraryManager::searchIndexUpdateDelay); // the update after the change starts
    ASSERT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1);
    ASSERT_FALSE(manager->searchIndex().isFinished()) << "the search below comes while the index is made";

    const QList<Asset> during = blockingWait(manager->semanticSearch(QStringLiteral("login"), 50));
    const QList<Asset> after = blockingWait(manager->semanticSearch(QStringLiteral("login"), 50));
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1) << "one build for both searches";
    const QStringList terms = SearchVocabulary::expandSearchQuery(QStringLiteral("login"));
    const QList<Asset> ranked = SearchRanking::rank({}, list, terms, terms.first(), {}, 50);
    ASSERT_EQ(ranked.size(), 50);
    EXPECT_EQ(during, ranked);
    EXPECT_EQ(after, ranked);
}

// On two cores the pool's other thread may be taken: the index build and the search waiting for it then
// share one thread, and the blocks of their work must still run.
TEST_F(VisionQueueTest, a_search_while_the_index_is_being_made_ends_with_one_free_thread_in_the_global_pool) {
    embeddings.running = false;
    const QList<Asset> list = largeList();
    const QStringList terms = SearchVocabulary::expandSearchQuery(QStringLiteral("login"));
    const QList<Asset> ranked = SearchRanking::rank({}, list, terms, terms.first(), {}, 50);
    const BusyGlobalPool busyPool(1);
    manager->assets.set(list);
    clock.advance(LibraryManager::searchIndexUpdateDelay);

    QList<Asset> found;
    ASSERT_NO_THROW(found = blockingWait(manager->semanticSearch(QStringLiteral("login"), 50)));
    EXPECT_EQ(found, ranked);
}

// The content view asks for the index once it shows the library (see the window's tests); until then no
// build competes with its first pass over the same assets.
TEST_F(VisionQueueTest, an_opened_library_is_indexed_once_when_first_asked_for) {
    for (int number = 0; number < 3; ++number)
        addAsset(QStringLiteral("Login %1").arg(number));
    const Library library = *manager->currentLibrary.get();
    close();
    settle();
    const quint64 buildsBefore = manager->searchIndexBuildCount();
    ASSERT_TRUE(open(library));
    advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore);
    EXPECT_EQ(manager->searchIndex().result()->size(), 3);
    EXPECT_EQ(manager->searchIndex().result()->size(), 3);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1) << "the second search takes the first one's index";
}

// A favourite or an analysis that changed no searched text keeps the index without a build that compares
// every asset (and holds the list meanwhile); an edit of a searched text folds that asset alone.
TEST_F(VisionQueueTest, an_edit_in_place_keeps_the_index_unless_it_changed_a_searched_text) {
    for (int number = 0; number < 3; ++number)
        addAsset(QStringLiteral("Login %1").arg(number));
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    const std::shared_ptr<const SearchIndex> first = manager->searchIndex().result();
    ASSERT_EQ(first->size(), 3);
    const quint64 buildsBefore = manager->searchIndexBuildCount();

    Asset asset = manager->assets.get().at(1);
    asset.isFavorite = true;
    manager->updateAsset(asset);
    blockingWait(manager->saveAIData(asset.id, asset.aiLabels, asset.ocrText));
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndex().result(), first);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore);

    blockingWait(manager->saveAIData(asset.id, QStringLiteral("button"), QStringLiteral("Checkout")));
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    const std::shared_ptr<const SearchIndex> edited = manager->searchIndex().result();
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1);
    EXPECT_EQ(edited->foldedCount(), 1);
    EXPECT_EQ(edited->matchesOf({QStringLiteral("checkout")}), (std::vector<bool>{false, true, false}));
}

TEST_F(VisionQueueTest, a_burst_of_changes_is_indexed_once_and_only_the_changed_assets_are_folded_again) {
    manager->assets.set(largeList());
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    const std::shared_ptr<const SearchIndex> first = manager->searchIndex().result();
    const quint64 buildsBefore = manager->searchIndexBuildCount();
    for (qsizetype index = 0; index < 3; ++index)
        manager->assets.mutate([index](AssetList &list) { list[index * 10].name = QStringLiteral("Renamed"); });
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore) << "no build while the changes go on";
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1);
    const std::shared_ptr<const SearchIndex> updated = manager->searchIndex().result();
    EXPECT_NE(updated, first);
    EXPECT_EQ(updated->foldedCount(), 3);
    EXPECT_EQ(updated->size(), 20'000);
}

TEST_F(VisionQueueTest, a_change_of_no_searched_field_keeps_the_index_and_a_search_sees_the_changed_list) {
    embeddings.running = false;
    manager->assets.set(largeList());
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    const std::shared_ptr<const SearchIndex> first = manager->searchIndex().result();
    const Uuid favourite = manager->assets.get().at(100).id; // "Login screen 100"
    manager->assets.mutate([](AssetList &list) {
        list[100].isFavorite = true;
        list[19'999].embedding = QByteArray(16, '\1');
    });
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndex().result(), first) << "kept, not made again";

    const QList<Asset> ranked = blockingWait(manager->semanticSearch(QStringLiteral("login"), 200));
    const auto found = std::find_if(ranked.cbegin(), ranked.cend(),
                                    [&favourite](const Asset &asset) { return asset.id == favourite; });
    ASSERT_NE(found, ranked.cend());
    EXPECT_TRUE(found->isFavorite) << "the ranking hands out the changed list's assets";

    manager->assets.mutate([](AssetList &list) { list[19'999].notes = QStringLiteral("Login notes"); });
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    const std::shared_ptr<const SearchIndex> renamed = manager->searchIndex().result();
    EXPECT_NE(renamed, first);
    EXPECT_EQ(renamed->foldedCount(), 1) << "only the asset whose notes changed";
}

TEST_F(VisionQueueTest, an_added_asset_is_the_only_one_folded_for_the_next_index) {
    addAsset(QStringLiteral("Catalog"));
    const std::shared_ptr<const SearchIndex> before = manager->searchIndex().result();
    const Asset login = addAsset(QStringLiteral("Login"));
    const std::shared_ptr<const SearchIndex> after = manager->searchIndex().result();
    EXPECT_EQ(after->foldedCount(), 1) << "made from the index before";
    ASSERT_EQ(after->size(), 2);
    EXPECT_EQ(after->rankedFacts(0).id, before->rankedFacts(0).id);
    EXPECT_TRUE(after->holdsSearchedFieldsOf(0, manager->assets.get().at(0)));
    EXPECT_EQ(after->rankedFacts(1).id, login.id);
    EXPECT_EQ(blockingWait(manager->semanticSearch(QStringLiteral("login"), 50)).value(0).id, login.id);
}

// A build holds the library's list while it runs, and an edit meanwhile copies every asset: an edit that
// changes no field the search reads starts none, and the index stands for the changed list.
TEST_F(VisionQueueTest, a_favourite_starts_no_index_build_and_a_tag_does) {
    embeddings.running = false;
    const Asset login = addAsset(QStringLiteral("Login"));
    addAsset(QStringLiteral("Catalog"));
    const std::shared_ptr<const SearchIndex> before = manager->searchIndex().result();
    const quint64 buildsBefore = manager->searchIndexBuildCount();

    manager->toggleFavorite(login.id);
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore);
    EXPECT_EQ(manager->searchIndex().result(), before);
    const QList<Asset> found = blockingWait(manager->semanticSearch(QStringLiteral("login"), 50));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].isFavorite) << "the ranking hands out the changed list's assets";

    const Uuid tagID = manager->createTag(QStringLiteral("Flows"), TagColor::blue).id;
    manager->addTagToAssets({login.id}, tagID); // a library tag counts in the ranking
    clock.advance(LibraryManager::searchIndexUpdateDelay);
    EXPECT_EQ(manager->searchIndexBuildCount(), buildsBefore + 1);
    EXPECT_EQ(manager->searchIndex().result()->tagIDsAt(0), QList<Uuid>{tagID});
}

} // namespace
} // namespace tarvel::test
