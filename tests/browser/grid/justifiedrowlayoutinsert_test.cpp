// Assets inserted into a laid-out list: the layout brought up to date from the rows they change must be
// the layout of the whole new list.
#include "browser/grid/justifiedrowlayout.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Compares two ways to the same result: a layout of the old list updated by insert(), and a fresh
// layout of the new list. Random assets go through both, and expectSameLayout compares rows,
// items, content height and the lookup by id. insert() takes the complete new list, the positions
// of its ids and the places of the new assets, so the list has to be updated before the layout.
// Fixed seeds make the random lists the same in each run.
QList<Asset> randomAssets(QRandomGenerator &random, int count) {
    QList<Asset> assets;
    for (int index = 0; index < count; ++index) {
        Asset asset;
        asset.id = Uuid::create();
        // Wide banners to tall pages, and now and then no dimensions at all.
        asset.width = random.bounded(8) == 0 ? 0 : random.bounded(60, 4000);
        asset.height = random.bounded(60, 4000);
        assets.append(asset);
    }
    return assets;
}

// Uses exact equality with no tolerance: the updated layout has to reach the same doubles as the
// full one. Rows and items are counted first, which keeps the indexing below within range.
void expectSameLayout(const JustifiedRowLayout &updated, const JustifiedRowLayout &full) {
    ASSERT_EQ(updated.rows().size(), full.rows().size());
    for (qsizetype row = 0; row < full.rows().size(); ++row) {
        const JustifiedRowLayout::Row &a = updated.rows().at(row);
        const JustifiedRowLayout::Row &b = full.rows().at(row);
        ASSERT_EQ(a.firstItem, b.firstItem) << "row " << row;
        ASSERT_EQ(a.itemCount, b.itemCount) << "row " << row;
        ASSERT_EQ(a.y, b.y) << "row " << row;
        ASSERT_EQ(a.height, b.height) << "row " << row;
    }
    ASSERT_EQ(updated.items().size(), full.items().size());
    for (qsizetype at = 0; at < full.items().size(); ++at) {
        const JustifiedRowLayout::LayoutItem &a = updated.items().at(at);
        const JustifiedRowLayout::LayoutItem &b = full.items().at(at);
        ASSERT_EQ(a.assetID, b.assetID) << "item " << at;
        ASSERT_EQ(a.rowIndex, b.rowIndex) << "item " << at;
        ASSERT_EQ(a.frame.x(), b.frame.x()) << "item " << at;
        ASSERT_EQ(a.frame.y(), b.frame.y()) << "item " << at;
        ASSERT_EQ(a.frame.width(), b.frame.width()) << "item " << at;
        ASSERT_EQ(a.frame.height(), b.frame.height()) << "item " << at;
    }
    EXPECT_EQ(updated.contentHeight(), full.contentHeight());
    // The lookup by id is checked apart from the item list, since an insertion shifts the items
    // behind it and the lookup has to follow.
    for (const JustifiedRowLayout::LayoutItem &item : full.items())
        ASSERT_EQ(updated.itemFrame(item.assetID), item.frame);
}

struct InsertCase {
    const char *name;
    int count;        // assets laid out before
    QList<int> where; // positions in the new list, ascending; -1 counts from the end (-1: the last)
    // The size for cases that give none of their own.
    double width = 1440;
    double targetHeight = 150;
};

TEST(JustifiedRowLayoutInsertTest, inserted_assets_give_the_layout_of_the_whole_new_list) {
    const QList<InsertCase> cases = {
        {"at the start", 500, {0}},
        {"at the end", 500, {-1}},
        {"in the middle", 500, {250}},
        {"two apart", 500, {3, 400}},
        {"a run at the start", 500, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"into one row", 3, {1}},
        {"into an empty-ish list", 1, {0}},
        {"narrow window", 300, {0, 150}, 300, 150},
        {"large thumbnails", 300, {10}, 1440, 400},
        {"every other", 20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
    };
    QRandomGenerator random(20261214);
    for (const InsertCase &test : cases) {
        SCOPED_TRACE(test.name);
        for (int round = 0; round < 20; ++round) {
            const QList<Asset> before = randomAssets(random, test.count);
            const QList<Asset> inserted = randomAssets(random, int(test.where.size()));
            const qsizetype total = before.size() + inserted.size();
            // A place of -1 turns into the last position of the new list: with 500 before and one
            // inserted, 501 - 1 = 500.
            QList<qsizetype> positions;
            for (const int where : test.where)
                positions.append(where < 0 ? total + where : where);
            QList<Asset> after = before;
            // Inserting in ascending order keeps earlier insertions in place: with 3 and 400, the
            // second does not move the first, so both numbers are positions in the finished list.
            for (qsizetype index = 0; index < positions.size(); ++index)
                after.insert(positions.at(index), inserted.at(index));

            JustifiedRowLayout updated;
            updated.layout(before, test.width, test.targetHeight);
            updated.insert(after, JustifiedRowLayout::positionsOf(after), positions, test.width,
                           test.targetHeight);
            JustifiedRowLayout full;
            full.layout(after, test.width, test.targetHeight);
            // An ASSERT in the helper returns from the helper alone; this wrapper ends the test at
            // the first differing round.
            ASSERT_NO_FATAL_FAILURE(expectSameLayout(updated, full)) << "round " << round;
        }
    }
}

TEST(JustifiedRowLayoutInsertTest, a_changed_width_height_or_top_lays_out_the_whole_list) {
    QRandomGenerator random(7);
    const QList<Asset> before = randomAssets(random, 200);
    QList<Asset> after = before;
    after.prepend(randomAssets(random, 1).first());
    // A single value differs from the first layout in each call below: the width, the target
    // height or the top padding.
    const auto check = [&](double width, double height, std::optional<double> top) {
        JustifiedRowLayout updated;
        updated.layout(before, 1000, 150);
        // Changed between the two calls, so in the last check insert() meets rows that were placed
        // for another top.
        updated.topPadding = top;
        updated.insert(after, JustifiedRowLayout::positionsOf(after), {0}, width, height);
        JustifiedRowLayout full;
        full.topPadding = top;
        full.layout(after, width, height);
        expectSameLayout(updated, full);
    };
    check(800, 150, std::nullopt);
    check(1000, 120, std::nullopt);
    check(1000, 150, 60.0);
}

} // namespace
} // namespace tarvel
