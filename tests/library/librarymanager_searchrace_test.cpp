// Searches and background builds racing the changes of a large library: an import, an edit, the trash, a
// permanent deletion landing while a search's index is being made; a stream of edits while a search waits;
// an edit that throws.
#include "importfixture.h"

#include "library/librarybuildthreads.h"
#include "library/searchindex.h"
#include "platform/blockingwait.h"
#include "storage/librarydatabase.h"
#include "support/heldthreadpool.h"

#include <QDeadlineTimer>

#include <functional>
#include <stdexcept>

namespace tarvel::test {
namespace {

constexpr int libraryAssetCount = 20'000;
// Where the one asset the query finds lies in that library.
constexpr qsizetype matchPosition = 10'000;

QList<Uuid> idsOf(const QList<Asset> &assets) {
    QList<Uuid> ids;
    for (const Asset &asset : assets)
        ids.append(asset.id);
    return ids;
}

class SearchRaceTest : public ImportTest {
protected:
    SearchRaceTest() { openNewLibrary(QStringLiteral("Race")); }

    // A large library, one asset of it named after the query.
    QList<Asset> largeLibrary() const {
        QList<Asset> assets;
        for (int number = 0; number < libraryAssetCount; ++number) {
            Asset asset;
            asset.id = Uuid::create();
            asset.name = number == matchPosition ? QStringLiteral("zzqx target")
                                                 : QStringLiteral("Settings screen %1").arg(number);
            asset.filePath = QStringLiteral("2024/01/screen-%1.png").arg(number);
            asset.aiCaption = QStringLiteral("A mobile app screen with a header and a tab bar");
            asset.dateAdded = clock.now();
            asset.dateModified = clock.now();
            assets.append(asset);
        }
        return assets;
    }

    // Stores the assets in the open library's database too, so that the writes of their edits succeed.
    void store(const QList<Asset> &assets) const {
        LibraryDatabase stored;
        ASSERT_TRUE(stored.openDatabase(manager->currentLibrary.get()->databaseURL()));
        const VoidResult inserted = stored.insertAssets(assets);
        ASSERT_TRUE(inserted) << inserted.error().toStdString();
    }

    Asset importMatchingFile(int round) {
        const QString path = writeFlatImage(QStringLiteral("zzqx round %1.png").arg(round), {40, 30}, Qt::red);
        const Result<Asset> imported = importFile(path);
        EXPECT_TRUE(imported) << (imported ? "" : imported.error().toStdString());
        return imported ? *imported : Asset();
    }

    QList<Uuid> searchFor(const QString &query) {
        return idsOf(blockingWait(manager->semanticSearch(query, 50), std::chrono::seconds(60)));
    }
};

// A search ranks the list as it was when the search started, whatever its index build, which had not
// started yet, was handed meanwhile: the change shows in the next search. An import appended the asset
// the query matches beyond the end of the search's list (a crash), and a deletion moved every asset
// after it by one place (the asset before the match came first).
TEST_F(SearchRaceTest, a_search_ranks_its_own_list_whatever_lands_while_its_index_is_made) {
    const struct {
        const char *change;
        // Makes the change; returns the ids the next search finds.
        std::function<QList<Uuid>(const QList<Asset> &)> make;
    } changes[] = {
        {"an edit",
         [this](const QList<Asset> &list) {
             Asset renamed = list.at(matchPosition);
             renamed.name = QStringLiteral("Renamed");
             manager->updateAsset(renamed);
             return QList<Uuid>();
         }},
        {"the trash",
         [this](const QList<Asset> &list) {
             manager->moveAssetToTrash(list.at(matchPosition).id);
             return QList<Uuid>();
         }},
        {"a permanent deletion",
         [this](const QList<Asset> &list) {
             manager->deleteAssetPermanently(list.at(matchPosition / 2).id);
             return QList<Uuid>{list.at(matchPosition).id};
         }},
        {"an import",
         [this](const QList<Asset> &list) {
             const Asset imported = importMatchingFile(1);
             return QList<Uuid>{list.at(matchPosition).id, imported.id};
         }},
    };
    const QList<Asset> list = largeLibrary();
    store(list);
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        manager->assets.set(list);
        QList<Uuid> foundNext;
        QCoro::Task<QList<Asset>> searching = [&] {
            const HeldThreadPool builds(searchIndexBuilds());
            QCoro::Task<QList<Asset>> started = manager->semanticSearch(QStringLiteral("zzqx"), 50);
            foundNext = change.make(list);
            return started;
        }();
        const QList<Asset> found = blockingWait(std::move(searching), std::chrono::seconds(60));
        ASSERT_EQ(idsOf(found), QList<Uuid>{list.at(matchPosition).id});
        EXPECT_EQ(found.first(), list.at(matchPosition)) << "as the search's own list holds it";
        EXPECT_EQ(searchFor(QStringLiteral("zzqx")), foundNext);
    }
}

// Writing the embeddings of a large library is an edit every few milliseconds, none of them of a field
// the search reads: the index a search waits for is still made, not started over at each edit.
TEST_F(SearchRaceTest, a_stream_of_edits_of_no_searched_field_does_not_keep_a_search_from_finishing) {
    const QList<Asset> list = largeLibrary();
    manager->assets.set(list);
    const QByteArray embedding(16, '\1');
    QCoro::Task<QList<Asset>> searching = manager->semanticSearch(QStringLiteral("zzqx"), 50);
    qsizetype edits = 0;
    const QDeadlineTimer deadline(generousWait);
    while (!searching.isReady() && !deadline.hasExpired()) {
        manager->editAssetInPlace(list.at(edits % libraryAssetCount).id,
                                  [&embedding](Asset &asset) { asset.embedding = embedding; });
        ++edits;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(searching.isReady()) << edits << " edits and the search still waits";
    EXPECT_EQ(idsOf(blockingWait(std::move(searching))), QList<Uuid>{list.at(matchPosition).id});
}

// An edit whose change throws leaves no build waiting for the list: the search index is made, with what
// the change did before it threw, and the next import goes on.
TEST_F(SearchRaceTest, an_edit_that_throws_leaves_no_build_waiting_and_the_next_import_goes_on) {
    const QList<Asset> list = largeLibrary();
    manager->assets.set(list);
    {
        const HeldThreadPool builds(searchIndexBuilds());
        (void)manager->searchIndex(); // its build waits for its turn with the list it was given
        EXPECT_THROW(manager->editAssetsInPlace({0},
                                                [](AssetList &assets) {
                                                    assets[0].name = QStringLiteral("zzqx half done");
                                                    throw std::runtime_error("refused");
                                                }),
                     std::runtime_error);
    }
    const QFuture<std::shared_ptr<const SearchIndex>> index = manager->searchIndex();
    ASSERT_TRUE(test::waitUntil([&index] { return index.isFinished(); })) << "a build waits for the list";
    EXPECT_EQ(searchFor(QStringLiteral("zzqx half")), QList<Uuid>{list.first().id});
    const Asset imported = importMatchingFile(2);
    EXPECT_EQ(manager->assets.get().size(), libraryAssetCount + 1);
    EXPECT_EQ(manager->assets.get().last().id, imported.id);
}

} // namespace
} // namespace tarvel::test
