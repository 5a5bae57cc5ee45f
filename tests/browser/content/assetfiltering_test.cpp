/*
 * Checks how a snapshot of a library becomes the ordered list of assets that the browser shows.
 * The tests build assets with ages counted back from one fixed moment, put them in an
 * AssetReloadSnapshot, set a filter, a search text or a sidebar item, and compare the outcome of
 * filterReloadSnapshot with the expected names. The later groups hold shortcuts to the answers of
 * a plain pass: a search index, a cache handed from one pass to the next, and a merge of appended
 * or edited assets into the list already shown.
 */
#include "browser/content/assetfiltering.h"

#include "library/searchindex.h"
#include "platform/poolrun.h"

#include "support/waituntil.h"

#include <QPromise>

#include <functional>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Fixed instead of read from the clock, and also handed to the snapshots, so an age in days means
// the same on every run and the date range cases have a steady limit.
const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// Both dates start out equal, so sorting by either gives the same order until a test changes one
// of them. Assets made with the same age get the very same moment, which is how the tests produce
// ties.
Asset makeAsset(const QString &name, int daysAgo) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.dateAdded = now.addDays(-daysAgo);
    asset.dateModified = asset.dateAdded;
    return asset;
}

QStringList names(const QList<Asset> &assets) {
    QStringList result;
    for (const Asset &asset : assets)
        result << asset.name;
    return result;
}

// Leaves the library list, its revision and the search index unset, so a pass over this snapshot
// has only the assets themselves to work from.
AssetReloadSnapshot snapshotOf(QList<Asset> assets) {
    AssetReloadSnapshot snapshot;
    snapshot.hasOpenLibrary = true;
    snapshot.assets = std::move(assets);
    snapshot.now = now;
    return snapshot;
}

// A small library that every filter case narrows: newest first is d, c, b, a.
QList<Asset> sampleLibrary(const Uuid &red, const Uuid &blue) {
    // The captions cover three states: filled here and in d, empty in b, never set in c. The AI
    // status cases need all three, since pending has to keep both b and c.
    Asset a = makeAsset("Login screen", 40);
    a.tagIDs = {red};
    a.fileType = FileType::image;
    a.colorPalette = {"#FF0000"};
    a.aiCaption = QString("A login form");
    Asset b = makeAsset("Catalog page", 20);
    b.tagIDs = {blue};
    b.fileType = FileType::video;
    b.isFavorite = true;
    // Equal red, green and blue parts make this the palette that the grayscale case finds. d has
    // no palette, so neither colour case may return it.
    b.colorPalette = {"#808080"};
    b.aiCaption = QString();
    Asset c = makeAsset("Settings", 3);
    c.fileType = FileType::gif;
    c.notes = "dark mode toggle";
    c.colorPalette = {"#0000FF"};
    Asset d = makeAsset("Onboarding", 1);
    d.tagIDs = {red, blue};
    d.fileType = FileType::svg;
    d.isFavorite = true;
    d.aiCaption = QString("Welcome screen");
    return {a, b, c, d};
}

// One row of the table below: configure narrows a fresh snapshot, and expected holds the names
// that remain, in display order. The two tags are passed in because their ids are made at run
// time.
struct FilterCase {
    const char *label;
    std::function<void(AssetReloadSnapshot &, const Uuid &red, const Uuid &blue)> configure;
    QStringList expected;
};

TEST(AssetFiltering, each_filter_alone_and_combined) {
    const std::vector<FilterCase> cases{
        {"nothing set: newest first", [](auto &, auto &, auto &) {}, {"Onboarding", "Settings", "Catalog page", "Login screen"}},
        {"one tag", [](auto &s, auto &red, auto &) { s.currentFilter.selectedTags = {red}; }, {"Onboarding", "Login screen"}},
        {"either of two tags",
         [](auto &s, auto &red, auto &blue) { s.currentFilter.selectedTags = {red, blue}; },
         {"Onboarding", "Catalog page", "Login screen"}},
        {"file types",
         [](auto &s, auto &, auto &) { s.currentFilter.selectedFileTypes = {"video", "svg"}; },
         {"Onboarding", "Catalog page"}},
        {"last 7 days", [](auto &s, auto &, auto &) { s.currentFilter.dateRange = DateRangeFilter::last7Days; }, {"Onboarding", "Settings"}},
        {"last 30 days", [](auto &s, auto &, auto &) { s.currentFilter.dateRange = DateRangeFilter::last30Days; },
         {"Onboarding", "Settings", "Catalog page"}},
        {"processed keeps a non-empty caption",
         [](auto &s, auto &, auto &) { s.currentFilter.aiStatus = AIStatusFilter::processed; }, {"Onboarding", "Login screen"}},
        {"pending keeps an empty or missing caption",
         [](auto &s, auto &, auto &) { s.currentFilter.aiStatus = AIStatusFilter::pending; }, {"Settings", "Catalog page"}},
        {"near red", [](auto &s, auto &, auto &) { s.currentFilter.searchColor = QString("#F01010"); }, {"Login screen"}},
        {"grayscale", [](auto &s, auto &, auto &) { s.currentFilter.searchGrayscale = true; }, {"Catalog page"}},
        {"favourites", [](auto &s, auto &, auto &) { s.currentFilter.showFavoritesOnly = true; }, {"Onboarding", "Catalog page"}},
        {"favourites with a tag",
         [](auto &s, auto &red, auto &) {
             // Both conditions must hold: the favourites are b and d, the assets tagged red are a
             // and d, so only d, "Onboarding", remains.
             s.currentFilter.showFavoritesOnly = true;
             s.currentFilter.selectedTags = {red};
         },
         {"Onboarding"}},
        {"search word start", [](auto &s, auto &, auto &) { s.currentSearchText = "log"; }, {"Login screen"}},
        {"search in notes", [](auto &s, auto &, auto &) { s.currentSearchText = "Dark"; }, {"Settings"}},
        {"search of spaces finds nothing", [](auto &s, auto &, auto &) { s.currentSearchText = "   "; }, {}},
        {"search is literal, never a pattern", [](auto &s, auto &, auto &) { s.currentSearchText = "log.*"; }, {}},
        {"search with a filter",
         [](auto &s, auto &, auto &) {
             // "Login screen" matches by its name and "Onboarding" by its caption "Welcome
             // screen". Both captions are filled, so the status filter lets both through.
             s.currentSearchText = "screen";
             s.currentFilter.aiStatus = AIStatusFilter::processed;
         },
         {"Onboarding", "Login screen"}},
    };
    const Uuid red = Uuid::create();
    const Uuid blue = Uuid::create();
    for (const FilterCase &filterCase : cases) {
        // Built anew for every row, so a filter set by one case cannot carry over into the next.
        AssetReloadSnapshot snapshot = snapshotOf(sampleLibrary(red, blue));
        filterCase.configure(snapshot, red, blue);
        EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(snapshot)), filterCase.expected) << filterCase.label;
    }
}

TEST(AssetFiltering, semantic_ranking_keeps_its_order_within_the_collection) {
    const Uuid red = Uuid::create();
    const QList<Asset> library = sampleLibrary(red, Uuid::create());
    // The collection lacks library[1], "Catalog page", although the ranking below names it, so it
    // has to be dropped. "Onboarding" is the reverse: it is in the collection but not ranked, and
    // is not listed either.
    AssetReloadSnapshot snapshot = snapshotOf({library[0], library[2], library[3]});
    // No asset's text contains this phrase, so the names expected below come from the ranking and
    // not from a text match.
    snapshot.currentSearchText = "sign in form";
    snapshot.isSemanticQuery = true;
    snapshot.semanticSearchResults = {library[2], library[1], library[0]};
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(snapshot)), (QStringList{"Settings", "Login screen"}));

    snapshot.semanticSearchResults.clear(); // no ranking yet: text match and date order
    // isSemanticQuery is still true, so the empty ranking alone is what brings back the text
    // match. "Onboarding" is found through its caption.
    snapshot.currentSearchText = "screen";
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(snapshot)), (QStringList{"Onboarding", "Login screen"}));
}

TEST(AssetFiltering, sort_orders_and_ties) {
    Asset first = makeAsset("first", 2);
    Asset second = makeAsset("second", 2);
    Asset older = makeAsset("older", 5);
    older.dateModified = now; // the trash orders by modification
    // Assets of the same date come out in the reverse of their order in the list: first stands
    // before second here, so second is expected ahead of it.
    QList<Asset> list{older, first, second};
    assetfiltering::sortAssets(list, assetfiltering::SortKey::dateAdded);
    EXPECT_EQ(names(list), (QStringList{"second", "first", "older"}));
    // The list is already sorted from the call above, so the tie now enters as second, first and
    // turns round again to first, second. older leads because its modification date is now.
    assetfiltering::sortAssets(list, assetfiltering::SortKey::dateModified);
    EXPECT_EQ(names(list), (QStringList{"older", "first", "second"}));

    AssetReloadSnapshot trash = snapshotOf({first, older});
    // The sidebar item picks the sort key: by date added, first (2 days) would precede older (5
    // days), while the trash puts older in front because it was modified last.
    trash.currentItem = SidebarItem::of(SidebarItem::Kind::trash);
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(trash)), (QStringList{"older", "first"}));

    const Uuid a = Uuid::create(), b = Uuid::create(), c = Uuid::create();
    QList<QPair<Uuid, float>> scores;
    // a and c tie at 0.5 and must keep the order they came in, unlike the assets above, whose ties
    // are reversed.
    scores << qMakePair(a, 0.5f) << qMakePair(b, 0.9f) << qMakePair(c, 0.5f);
    assetfiltering::sortScoresDescending(scores);
    QList<Uuid> order;
    for (const auto &score : scores)
        order << score.first;
    EXPECT_EQ(order, (QList<Uuid>{b, a, c}));
}

// A library whose texts hide in every searched field, and a collection of it without "Catalog".
struct IndexedLibrary {
    QList<Asset> library;
    QList<Asset> collection;
    quint64 revision = 1; // counted up with each change of `library`

    // Ages fall from 4 days to 1, so the library runs oldest first and the display order is its
    // exact reverse: Profile, Settings, Catalog, Login screen.
    IndexedLibrary() {
        Asset login = makeAsset("Login screen", 4);
        Asset catalog = makeAsset("Catalog", 3);
        catalog.ocrText = "Sign in";
        Asset settings = makeAsset("Settings", 2);
        settings.sourceTitle = QString("Dribbble Shot");
        // "Log list" lets a search for "log" find Settings. "Catalog" also contains those letters,
        // but not at the start of a word, and is not matched by them.
        settings.aiComponentsFree = {"toggle", "Log list"};
        Asset profile = makeAsset("Profile", 1);
        profile.aiCaption = QString("A profile SCREEN with an avatar");
        library = {login, catalog, settings, profile};
        collection = {login, settings, profile};
    }

    // With the library's search index, as the content view takes it from the library manager.
    AssetReloadSnapshot snapshot(const QString &searchText) const {
        AssetReloadSnapshot snapshot;
        snapshot.hasOpenLibrary = true;
        snapshot.now = now;
        snapshot.libraryAssets = library;
        snapshot.libraryRevision = revision;
        snapshot.assets = collection;
        snapshot.currentSearchText = searchText;
        // The future is finished from the start. The index covers the whole library and not just
        // the collection, so it also knows "Catalog", which a search in the collection must not
        // return.
        snapshot.searchIndex = QtFuture::makeReadyFuture(std::make_shared<const SearchIndex>(library));
        return snapshot;
    }
};

// The same snapshot without an index: each text is made by the pass.
AssetReloadSnapshot withoutIndex(AssetReloadSnapshot snapshot) {
    // The parameter is a copy, so the caller's snapshot keeps its index and the two passes can be
    // compared.
    snapshot.searchIndex = {};
    return snapshot;
}

TEST(IndexedTextSearch, searches_give_the_same_lists_as_building_each_text) {
    const IndexedLibrary indexed;
    // Carried from one search to the next, so each text is also tried with a cache left by a
    // different text, which must not change the answer.
    assetfiltering::ReloadPassCache cache;
    // Also terms found inside a word ("in"; "t", which starts a word of the same text further on) and
    // one across two assets' texts.
    for (const QString text : {"log", "screen", "dribbble", "sign", "toggle", "   ", "", "log.*", "avatar", "in", "t",
                               " \ncatalog", "list"}) {
        const AssetReloadSnapshot snapshot = indexed.snapshot(text);
        assetfiltering::FilteredAssets filtered = assetfiltering::filterReloadSnapshot(snapshot, cache);
        EXPECT_EQ(names(filtered.assets), names(assetfiltering::filterReloadSnapshot(withoutIndex(snapshot))))
            << text.toStdString();
        cache = filtered.cache;
    }
}

TEST(IndexedTextSearch, a_search_while_the_index_is_being_made_matches_the_texts_itself) {
    IndexedLibrary indexed;
    AssetReloadSnapshot snapshot = indexed.snapshot("login");
    QPromise<std::shared_ptr<const SearchIndex>> building;
    building.start();
    // The future is running and has no result yet, as with an index still being built. The
    // snapshot holds this same future, so finishing the promise later reaches it without setting
    // it again.
    snapshot.searchIndex = building.future();
    // The pass ends while the index is still being made: it neither waits for it nor reads it.
    QFuture<assetfiltering::FilteredAssets> pass =
        runOnPool([&snapshot] { return assetfiltering::filterReloadSnapshot(snapshot, {}); });
    // The outcome is kept and asserted only after the promise is finished. Returning right here
    // would destroy the snapshot, which the pass on the pool reads by reference.
    const bool ended = test::waitUntil([&pass] { return pass.isFinished(); });
    // The index that then lands has renamed the first asset: a later pass answers from it.
    QList<Asset> renamed = indexed.library;
    renamed[0].name = "Welcome";
    building.addResult(std::make_shared<const SearchIndex>(renamed));
    building.finish();
    ASSERT_TRUE(ended);
    EXPECT_EQ(names(pass.result().assets), QStringList{"Login screen"});
    // "Welcome" stands only in the index, while the snapshot's own asset is still named "Login
    // screen". Finding it under that name shows that the finished index was asked and that the
    // asset came from the snapshot.
    snapshot.currentSearchText = "welcome";
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(snapshot, {}).assets), QStringList{"Login screen"});
}

TEST(IndexedTextSearch, an_asset_outside_the_indexed_order_is_still_searched) {
    const IndexedLibrary indexed;
    // Reversed, only the first asset is found in the library's order; the other's text is made by the pass.
    AssetReloadSnapshot snapshot = indexed.snapshot("screen");
    snapshot.assets = {indexed.library[3], indexed.library[0]};
    // Both assets match, Profile through its caption and Login screen through its name, so losing
    // either means that one of the two ways of finding a text failed.
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(snapshot, {}).assets),
              (QStringList{"Profile", "Login screen"}));
}

TEST(IndexedTextSearch, the_whole_library_in_display_order_is_shared_by_the_next_pass_that_shows_it) {
    IndexedLibrary indexed;
    indexed.collection = indexed.library; // "All" with nothing in the trash is the library's own list
    const auto all = assetfiltering::filterReloadSnapshot(indexed.snapshot(""), {});
    // A list drawn from the library's own list does not hold it: its assets are read from that list.
    EXPECT_TRUE(all.assets.source.isEmpty());
    // Reading goes through in(), which must be given the same list that the pass drew from.
    EXPECT_EQ(names(all.assets.in(indexed.library)),
              names(assetfiltering::filterReloadSnapshot(indexed.snapshot(""))));
    const auto narrowed = assetfiltering::filterReloadSnapshot(indexed.snapshot("log"), all.cache);
    EXPECT_EQ(names(narrowed.assets.in(indexed.library)), (QStringList{"Settings", "Login screen"}));
    // The cache has been through the narrowed pass in between, which has to hand on the order of
    // the whole library although its own result was shorter.
    const auto again = assetfiltering::filterReloadSnapshot(indexed.snapshot(""), narrowed.cache);
    EXPECT_TRUE(assetfiltering::isSameList(again.assets, all.assets)) << "shared, not copied again";

    AssetReloadSnapshot trash = indexed.snapshot("");
    // The revision is unchanged, but the trash sorts by another key, so the cached order by date
    // added must not be used for it.
    trash.currentItem = SidebarItem::of(SidebarItem::Kind::trash);
    trash.assets[0].dateModified = now; // ordered by modification now
    // Keeps the collection identical to the library's list after the edit above, so the result is
    // again read through in().
    trash.libraryAssets = trash.assets;
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(trash, again.cache).assets.in(trash.libraryAssets)),
              (QStringList{"Login screen", "Profile", "Settings", "Catalog"}));

    indexed.library[0].name = "Welcome"; // a new list: the old order is not shown for it
    indexed.collection = indexed.library;
    // The revision is what tells a pass that its cached order belongs to an older list, so it has
    // to rise with the change of name.
    ++indexed.revision;
    EXPECT_EQ(names(assetfiltering::filterReloadSnapshot(indexed.snapshot(""), again.cache).assets.in(indexed.library)),
              (QStringList{"Profile", "Settings", "Catalog", "Welcome"}));
}

TEST(AppendedAssetsPass, merging_the_appended_and_edited_assets_gives_the_list_of_a_whole_pass) {
    using Edit = std::function<void(Asset &)>;
    // Describes one change to a list already shown: ages of the assets appended, edits by
    // position, and the search, filter or trash in force. The defaults let a row name only what it
    // needs.
    struct Case {
        const char *name;
        QList<int> appendedDaysAgo;
        QString searchText;
        bool favouritesOnly = false;
        bool trash = false; // the trash is ordered by date modified
        // Edits in place of the shown collection's assets, by position in it.
        QList<QPair<int, Edit>> edits = {};
    };
    const Edit caption = [](Asset &asset) {
        asset.aiCaption = QString("A checkout form");
    };
    const Edit unfavourite = [](Asset &asset) {
        asset.isFavorite = false;
    };
    const Edit favourite = [](Asset &asset) {
        asset.isFavorite = true;
    };
    const Edit renamedToMatch = [](Asset &asset) {
        asset.name = "Login again";
    };
    const Edit renamedAway = [](Asset &asset) {
        asset.name = "Dashboard";
    };
    // The extra minute keeps this date apart from the other assets, whose ages are whole days, so
    // the moved asset has one clear place and no tie.
    const Edit addedLater = [](Asset &asset) {
        asset.dateAdded = now.addDays(-1).addSecs(60);
    };
    const Edit addedEarlier = [](Asset &asset) {
        asset.dateAdded = now.addDays(-95);
    };
    // Five seconds short of now, since the base asset at index 0 has age 0 and would otherwise tie
    // with it.
    const Edit modifiedNow = [](Asset &asset) {
        asset.dateModified = now.addSecs(-5);
    };
    // Positions refer to the base list built below. Odd ones are named "Login screen", even ones
    // "Catalog", and 0, 3, 6 and 9 are favourites; so unfavouriting 3 removes it from the filtered
    // list, and favouriting 1 and 5 adds them.
    const QList<Case> cases = {
        {"newest", {0}, ""},
        {"oldest", {90}, ""},
        {"between, and at the same moment as others", {4, 3, 20, 3}, ""},
        {"searched", {0, 3, 50}, "login"},
        {"filtered out", {1, 2}, "", true},
        {"an edit that keeps its place", {}, "", false, false, {{4, caption}}},
        {"an edit that keeps its place beside an append",
         {4, 0},
         "",
         false,
         false,
         {{4, caption}, {9, caption}}},
        {"an edit that makes it stop passing the filter", {2}, "", true, false, {{3, unfavourite}}},
        {"an edit that makes it pass the filter", {2}, "", true, false, {{1, favourite}, {5, favourite}}},
        {"an edit that makes it match the search", {0}, "login", false, false, {{2, renamedToMatch}}},
        {"an edit that makes it stop matching the search", {0}, "login", false, false, {{1, renamedAway}}},
        {"an edit of its sort date, to the front", {3}, "", false, false, {{6, addedLater}}},
        {"an edit of its sort date, to the end", {3}, "", false, false, {{0, addedEarlier}, {7, caption}}},
        {"the trash: an edit renews its date modified",
         {},
         "",
         false,
         true,
         {{8, modifiedNow}, {2, caption}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QList<Asset> base;
        for (int index = 0; index < 12; ++index) {
            // Multiplying by 7 modulo 30 scatters the ages without repeats: 0, 7, 14, 21, 28, 5,
            // 12, 19, 26, 3, 10, 17. The list shown therefore differs from the library's order,
            // and an appended age of 3 ties with index 9.
            Asset asset = makeAsset(index % 2 ? "Login screen" : "Catalog", (index * 7) % 30);
            asset.isFavorite = index % 3 == 0;
            base.append(asset);
        }
        AssetReloadSnapshot shown;
        shown.hasOpenLibrary = true;
        shown.now = now;
        shown.assets = base;
        shown.currentSearchText = test.searchText;
        shown.currentFilter.showFavoritesOnly = test.favouritesOnly;
        if (test.trash)
            shown.currentItem = SidebarItem::of(SidebarItem::Kind::trash);
        const QList<Asset> list = assetfiltering::filterReloadSnapshot(shown);

        AssetReloadSnapshot grown = shown;
        // Edits are made before anything is appended, so the positions still count within the
        // base. Each edited asset goes in twice: in its place in the collection and in the list of
        // edits.
        for (const auto &[position, edit] : test.edits) {
            edit(grown.assets[position]);
            grown.editedInShown.append(grown.assets[position]);
        }
        for (const int daysAgo : test.appendedDaysAgo)
            grown.assets.append(makeAsset("Login flow", daysAgo));
        // The size of the base, 12, separates the assets already shown from those appended after
        // them.
        grown.appendsToShown = AssetReloadSnapshot::ShownList{1, base.size()};
        // This pass yields only what may join the list: appended assets that pass in assets,
        // edited ones that pass in editedThatPass. An edited asset missing from the latter has to
        // leave the list.
        const assetfiltering::FilteredAssets joining = assetfiltering::filterReloadSnapshot(grown, {});
        const std::optional<assetfiltering::ShownListChange> change =
            assetfiltering::changeOfShownList(list, grown.editedInShown, joining.editedThatPass,
                                              joining.assets, assetfiltering::sortKeyFor(grown.currentItem));
        ASSERT_TRUE(change);

        // With both hints removed, the same snapshot gets a whole pass, which is the yardstick for
        // the merge.
        grown.appendsToShown.reset();
        grown.editedInShown.clear();
        // Whole assets are compared and not names, because many of them share a name and a wrong
        // order among those would go unseen.
        EXPECT_EQ(change->appliedTo(list), assetfiltering::filterReloadSnapshot(grown));
    }
}

// An edited asset that takes a new place beside one of the same date: their order is the library's, which
// the list shown does not keep.
TEST(AppendedAssetsPass, an_edited_asset_moved_beside_one_of_its_date_is_left_to_a_whole_pass) {
    QList<Asset> base;
    for (int index = 0; index < 6; ++index)
        base.append(makeAsset("Catalog", index));
    const QList<Asset> list = assetfiltering::filterReloadSnapshot(snapshotOf(base));
    Asset moved = base[5];
    // Moves the asset from 5 days to exactly 2 days, where base[2] already stands. No change is
    // returned, which tells the caller to run a whole pass.
    moved.dateAdded = base[2].dateAdded;
    EXPECT_FALSE(
        assetfiltering::changeOfShownList(list, {moved}, {moved}, {}, assetfiltering::SortKey::dateAdded));
    // One second newer than base[2] puts it clearly between base[1] and base[2], so the change can
    // be worked out.
    moved.dateAdded = base[2].dateAdded.addSecs(1);
    EXPECT_TRUE(
        assetfiltering::changeOfShownList(list, {moved}, {moved}, {}, assetfiltering::SortKey::dateAdded));
}

} // namespace
} // namespace tarvel
