// Counts kept through the library's changes: a capture and its analysis are taken in without a pass over
// the whole library, and counts kept through appends and edits equal a recount of the list as it is.

#include "sidebarfixture.h"

#include "browser/sidebar/sidebarcounts.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarrowcell.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "library/assetimportworker.h"
#include "library/importservices.h"
#include "platform/blockingwait.h"

#include <QImage>

#include <functional>

namespace tarvel {

// The counts as a failed comparison prints them.
void PrintTo(const SidebarCounts &counts, std::ostream *out) {
    *out << "all " << counts.all << ", favourites " << counts.favorites << ", recent " << counts.recent
         << ", untagged " << counts.untagged << ", trash " << counts.trash;
    for (const auto &[name, members] :
         {std::pair{"folder", &counts.folders}, std::pair{"tag", &counts.tags}}) {
        for (auto entry = members->cbegin(); entry != members->cend(); ++entry)
            *out << ", " << name << " " << entry.key().toString().left(8).toStdString() << " "
                 << entry.value();
    }
    *out << " over " << counts.counted.size() << " assets";
}

namespace test {
namespace {

using Kind = SidebarItem::Kind;
using namespace std::chrono_literals;

// A small library of every kind of row: assets in a folder, tagged, a favourite, one in the trash, old
// and recent; and imports as a capture makes them.
class SidebarCountsTest : public SidebarTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SidebarTest::SetUp());
        worker = std::make_unique<AssetImportWorker>(*settings, clock);
        manager->setImportServices(ImportServices{worker.get()});
        folder = addFolder(QStringLiteral("Type"));
        tag = manager->createTag(QStringLiteral("red"), TagColor::red).id;
        for (int index = 0; index < 6; ++index)
            existing.append(addAsset(QStringLiteral("Existing %1").arg(index), index * 3).id);
        manager->addAssetsToFolder({existing[0], existing[1]}, folder);
        manager->addTagToAssets({existing[1], existing[2]}, tag);
        manager->toggleFavorite(existing[3]);
        manager->moveAssetsToTrash({existing[4]});
        settle();
    }

    // An image imported as the capture bridge imports one: appended to the library's list.
    Uuid importImage(const QString &name) {
        const QString path = root.filePath(QStringLiteral("imports/%1.png").arg(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        EXPECT_TRUE(image.save(path));
        const Result<Asset> result =
            blockingWait(manager->importAsset(QUrl::fromLocalFile(path), {}, true), 30s);
        EXPECT_TRUE(result) << result.error().toStdString();
        imports.append(result ? result->id : Uuid());
        return imports.last();
    }

    // The text analysis saved, as a capture's analysis saves it moments after the import.
    void analyse(const Uuid &assetID) {
        blockingWait(manager->saveAIData(assetID, QStringLiteral("button, form"), QStringLiteral("Pay now")));
    }

    SidebarCounts recount() const {
        return SidebarCounts::of(manager->assets.get(), SidebarItemRules::recentCutoff(clock.now()));
    }

    std::unique_ptr<AssetImportWorker> worker;
    Uuid folder;
    Uuid tag;
    QList<Uuid> existing;
    QList<Uuid> imports;
};

TEST_F(SidebarCountsTest,
       a_capture_and_its_analysis_show_in_the_counts_without_a_pass_over_the_whole_library) {
    SidebarViewController sidebar(services());
    sidebar.resize(240, 560);
    sidebar.show();
    QCoreApplication::processEvents();
    const auto countText = [&sidebar](const SidebarItem &item) {
        const std::optional<int> row = sidebar.dataSource().rowForItem(item);
        auto *cell = row ? qobject_cast<SidebarRowCell *>(sidebar.outlineView().rowWidget(*row)) : nullptr;
        return cell ? cell->countText() : QStringLiteral("no row");
    };
    // The change is announced as the views that make these edits announce it, once the debounce has passed.
    const auto announced = [this] {
        manager->notifyAssetsDidChange(false);
        clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
        settle();
    };
    EXPECT_EQ(countText(SidebarItem::all()), QStringLiteral("5"));
    const quint64 wholeCounts = sidebar.dataSource().wholeCountCount();

    const Uuid capture = importImage(QStringLiteral("Capture"));
    announced();
    EXPECT_EQ(countText(SidebarItem::all()), QStringLiteral("6"));
    EXPECT_EQ(countText(SidebarItem::of(Kind::recent)), QStringLiteral("4"));
    // The analysis edits the capture in place, then its tags and a favourite follow.
    analyse(capture);
    manager->addTagToAssets({capture}, tag);
    manager->toggleFavorite(capture);
    manager->addAssetsToFolder({capture}, folder);
    announced();
    EXPECT_EQ(sidebar.dataSource().visibleCount(SidebarItem::tag(tag)), 3);
    EXPECT_EQ(countText(SidebarItem::of(Kind::favorites)), QStringLiteral("2"));
    EXPECT_EQ(countText(SidebarItem::of(Kind::untagged)), QStringLiteral("3"));
    EXPECT_EQ(countText(SidebarItem::folder(folder)), QStringLiteral("3"));
    EXPECT_EQ(sidebar.dataSource().counts(), recount());
    EXPECT_EQ(sidebar.dataSource().wholeCountCount(), wholeCounts);
}

// Each change in turn, on one library, each counted from the counts before it; whether it was one that
// had to be counted over the whole list again.
struct CountedChange {
    const char *name;
    std::function<void()> change;
    bool countedWhole = false;
};

TEST_F(SidebarCountsTest, counts_kept_through_appends_and_edits_equal_a_recount_of_the_list) {
    const QList<CountedChange> changes = {
        {"an import",
         [this] {
             importImage(QStringLiteral("First"));
         }},
        {"its analysis",
         [this] {
             analyse(imports.last());
         }},
        {"two imports, the first analysed between them",
         [this] {
             analyse(importImage(QStringLiteral("Second")));
             importImage(QStringLiteral("Third"));
         }},
        {"a favourite",
         [this] {
             manager->toggleFavorite(existing[0]);
         }},
        {"a favourite taken back",
         [this] {
             manager->toggleFavorite(existing[0]);
         }},
        {"into the trash, from a folder and a tag",
         [this] {
             manager->moveAssetsToTrash({existing[1], imports[0]});
         }},
        {"out of the trash",
         [this] {
             manager->restoreAssetsFromTrash({existing[4]});
         }},
        {"into a folder",
         [this] {
             manager->addAssetsToFolder({existing[2], imports[1]}, folder);
         }},
        {"out of the folder, which then holds no asset outside the trash",
         [this] {
             manager->removeAssetsFromFolder({existing[0], existing[2], imports[1]}, folder);
         }},
        {"a tag",
         [this] {
             manager->addTagToAssets({existing[5], imports[2]}, tag);
         }},
        {"every tag taken off",
         [this] {
             manager->removeAllTagsFromAssets({existing[2], existing[5], imports[2]});
         }},
        {"a date that leaves \"Recent\"",
         [this] {
             Asset older = asset(imports[2]);
             older.dateAdded = clock.now().addDays(-40);
             manager->updateAsset(older);
         }},
        {"several edits before one count",
         [this] {
             manager->toggleFavorite(imports[2]);
             manager->moveAssetsToTrash({existing[3]});
             manager->addTagToAssets({existing[3], existing[0]}, tag);
         }},
        {"a deletion", [this] { manager->deleteAssetPermanently(existing[5]); }, true},
        {"an import after it",
         [this] {
             analyse(importImage(QStringLiteral("Fourth")));
         }},
    };
    SidebarDataSource source(services());
    source.reloadTree();
    for (const CountedChange &step : changes) {
        SCOPED_TRACE(step.name);
        const quint64 wholeCounts = source.wholeCountCount();
        clock.advance(24h); // "Recent" moves on with the clock
        step.change();
        settle();
        source.reloadCounts();
        EXPECT_EQ(source.counts(), recount());
        EXPECT_EQ(source.wholeCountCount() - wholeCounts, step.countedWhole ? 1u : 0u);
    }
}

// Assets listing their folders and tags in every way a list can hold them: none, one, several, the same
// id twice (next to each other or apart), in the trash. Each folder and tag counts the assets outside the
// trash that list it at least once, and an edit that takes the last of them away leaves no entry.
TEST(SidebarCountsMembership, each_collection_counts_the_assets_that_list_it_once_however_often_listed) {
    const Uuid a = Uuid::create();
    const Uuid b = Uuid::create();
    const Uuid c = Uuid::create();
    const auto assetIn = [](QList<Uuid> folderIDs, QList<Uuid> tagIDs, bool isInTrash = false) {
        Asset asset;
        asset.id = Uuid::create();
        asset.folderIDs = std::move(folderIDs);
        asset.tagIDs = std::move(tagIDs);
        asset.isInTrash = isInTrash;
        return asset;
    };
    const QList<Asset> assets = {
        assetIn({}, {}),
        assetIn({a}, {b}),
        assetIn({a, a}, {b, c, b}),
        assetIn({b, a, b, a}, {c, c}),
        assetIn({c}, {a}, true),
        assetIn({a, b, c}, {a, b, c}),
    };
    const SidebarCounts counts = SidebarCounts::of(assets, QDateTime());
    EXPECT_EQ(counts.folders, (QHash<Uuid, int>{{a, 4}, {b, 2}, {c, 1}}));
    EXPECT_EQ(counts.tags, (QHash<Uuid, int>{{a, 1}, {b, 3}, {c, 3}}));
    EXPECT_EQ(counts.all, 5);
    EXPECT_EQ(counts.untagged, 1);
    EXPECT_EQ(counts.trash, 1);

    SidebarCounts edited = counts;
    edited.replace(3, assetIn({a}, {}));
    edited.replace(5, assetIn({a, a}, {b}));
    EXPECT_EQ(edited.folders, (QHash<Uuid, int>{{a, 4}}));
    EXPECT_EQ(edited.tags, (QHash<Uuid, int>{{b, 3}, {c, 1}}));
    EXPECT_EQ(edited.untagged, 2);
}

} // namespace
} // namespace test
} // namespace tarvel
