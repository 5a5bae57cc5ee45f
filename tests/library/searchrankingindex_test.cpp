/*
 * Tests that a SearchRankingIndex can be built from the previous one after the asset list has
 * changed. Each test builds a first index, edits the list and builds a second index with a pointer
 * to the first, then searches through it. Where it is checked, foldedCount tells how many assets
 * had to be prepared anew.
 */
#include "library/searchranking.h"
#include "library/searchrankingindex.h"
#include "library/searchvocabulary.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// No word here begins with "login", "checkout" or one of their synonyms, so a hit for those
// queries comes from an edit made by the test.
QList<Asset> library(int count) {
    QList<Asset> assets;
    for (int number = 0; number < count; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screen %1").arg(number);
        asset.aiCaption = QStringLiteral("A settings page");
        assets.append(asset);
    }
    return assets;
}

// Ranking over an index returns positions, so the list must still have the order and length it had
// when the index was built.
QStringList rankedNames(const QList<Tag> &tags, const QList<Asset> &assets, const SearchRankingIndex &index,
                        const QString &query) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    QStringList names;
    for (const qsizetype position : SearchRanking::rank(tags, index, terms, terms.first(), {}, 50))
        names.append(assets[position].name);
    return names;
}

TEST(SearchRankingIndex, an_edit_refolds_only_the_edited_assets_and_the_search_follows_it) {
    const Tag checkout{Uuid::create(), QStringLiteral("Checkout Flows"), TagColor::blue, {}};
    QList<Asset> assets = library(5000);
    const SearchRankingIndex before(assets);
    EXPECT_EQ(before.foldedCount(), 5000);
    EXPECT_TRUE(rankedNames({checkout}, assets, before, QStringLiteral("login")).isEmpty());

    assets[10].name = QStringLiteral("Login form"); // a rename
    assets[20].tagIDs.append(checkout.id);           // a tag added
    // Only the renamed asset and the newly tagged one are folded, hence 2; the other 4998 entries
    // are carried over.
    const SearchRankingIndex after(assets, &before);
    EXPECT_EQ(after.foldedCount(), 2);
    EXPECT_EQ(rankedNames({checkout}, assets, after, QStringLiteral("login")), QStringList{"Login form"});
    EXPECT_EQ(rankedNames({checkout}, assets, after, QStringLiteral("checkout")), QStringList{"Screen 20"});
    // The same answers as ranking the list itself.
    const QStringList terms = SearchVocabulary::expandSearchQuery(QStringLiteral("checkout"));
    EXPECT_EQ(SearchRanking::rank({checkout}, assets, terms, terms.first(), {}, 50).first().id, assets[20].id);
}

TEST(SearchRankingIndex, assets_that_moved_or_came_and_went_keep_or_get_their_entries) {
    QList<Asset> assets = library(6);
    const SearchRankingIndex before(assets);
    Asset added = assets.first();
    added.id = Uuid::create();
    added.name = QStringLiteral("Login added");
    assets.removeAt(2);
    assets.move(0, 4);
    // Numbered 0 to 5 at first, the list is now added, 1, 3, 4, 5, 0. Most old assets sit at new
    // positions, so their entries have to be found by id, and only the added one is folded.
    assets.prepend(added);
    const SearchRankingIndex after(assets, &before);
    EXPECT_EQ(after.foldedCount(), 1);
    ASSERT_EQ(after.size(), assets.size());
    for (qsizetype position = 0; position < assets.size(); ++position) {
        EXPECT_EQ(after.entry(position).id, assets[position].id);
        EXPECT_TRUE(after.entry(position).isOf(assets[position]));
    }
    EXPECT_EQ(rankedNames({}, assets, after, QStringLiteral("login")), QStringList{"Login added"});
}

TEST(SearchRankingIndex, a_trashed_asset_leaves_the_ranking_made_from_the_previous_index) {
    QList<Asset> assets = library(3);
    assets[1].name = QStringLiteral("Login");
    const SearchRankingIndex before(assets);
    assets[1].isInTrash = true;
    const SearchRankingIndex after(assets, &before);
    // The older index still answers as it did when it was built, although the list has changed
    // since.
    EXPECT_EQ(rankedNames({}, assets, before, QStringLiteral("login")), QStringList{"Login"});
    EXPECT_TRUE(rankedNames({}, assets, after, QStringLiteral("login")).isEmpty());
}

} // namespace
} // namespace tarvel::test
