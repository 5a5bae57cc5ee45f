/*
 * Checks a log that numbers each change of a list with a revision and tells a holder of an older
 * revision what has happened since. Appends and edits in place keep older revisions answerable;
 * any other change, or more history than the log holds, makes the answer nullopt, so the holder
 * must treat the whole list as changed. Revisions start at 1 and each recorded call adds one, so
 * the expectations depend on the order of the calls.
 */
#include "library/assetappendlog.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(AssetAppendLogTest, knows_the_sizes_of_a_run_of_appends_and_forgets_them_at_any_other_change) {
    AssetAppendLog log;
    EXPECT_EQ(log.revision(), 1u);
    EXPECT_EQ(log.sizeAt(1), 0);

    log.record(100, false); // a library opened: 2
    log.record(101, true);  // 3
    log.record(103, true);  // 4
    EXPECT_EQ(log.sizeAt(1), std::nullopt) << "the open replaced the list";
    EXPECT_EQ(log.sizeAt(2), 100);
    EXPECT_EQ(log.sizeAt(3), 101);
    EXPECT_EQ(log.sizeAt(4), 103);
    EXPECT_EQ(log.sizeAt(5), std::nullopt) << "a revision to come";
    EXPECT_EQ(log.sizeAt(0), std::nullopt);
    EXPECT_EQ(log.sizeBeforeAppends(), 100);

    // The size stays 103, yet revision 4 is forgotten: without the append flag, an equal size
    // proves nothing about the contents.
    log.record(103, false); // an edit
    EXPECT_EQ(log.sizeAt(4), std::nullopt);
    EXPECT_EQ(log.sizeAt(5), 103);
    log.record(102, true); // told it appended, but the list is shorter: not an append
    EXPECT_EQ(log.sizeAt(5), std::nullopt);
    EXPECT_EQ(log.sizeAt(6), 102);
    EXPECT_EQ(log.sizeBeforeAppends(), 102);
}

TEST(AssetAppendLogTest, a_list_older_than_its_capacity_counts_as_changed) {
    AssetAppendLog log;
    log.record(0, false);
    const quint64 start = log.revision();
    // With the size at `start`, these appends make capacity + 1 sizes, one too many, so only the
    // oldest drops out and the run now begins at size 1.
    for (qsizetype size = 1; size <= AssetAppendLog::capacity; ++size)
        log.record(size, true);
    EXPECT_EQ(log.sizeAt(start), std::nullopt);
    EXPECT_EQ(log.sizeAt(start + 1), 1);
    EXPECT_EQ(log.sizeAt(log.revision()), AssetAppendLog::capacity);
    EXPECT_EQ(log.sizeBeforeAppends(), 1);
}

TEST(AssetAppendLogTest, knows_the_positions_edited_in_place_among_the_appends) {
    AssetAppendLog log;
    log.record(100, false);       // 2
    log.record(101, true);        // 3
    log.recordEdits({100});       // 4: the appended asset edited
    log.record(102, true);        // 5
    log.recordEdits({7, 100, 3}); // 6
    using Changes = AssetAppendLog::Changes;
    const auto positions = [&log](quint64 revision) {
        const std::optional<Changes> changes = log.changesSince(revision);
        return changes ? std::optional(std::pair(changes->size, changes->editedPositions)) : std::nullopt;
    };
    // The edits of revisions 4 and 6 come merged, sorted and without repeats. Position 100 is
    // listed although the list held only 0 to 99 at revision 2, so a position may lie at or beyond
    // the returned size.
    EXPECT_EQ(positions(2), std::pair(qsizetype(100), QList<qsizetype>{3, 7, 100}));
    EXPECT_EQ(positions(4), std::pair(qsizetype(101), QList<qsizetype>{3, 7, 100}));
    EXPECT_EQ(positions(5), std::pair(qsizetype(102), QList<qsizetype>{3, 7, 100}));
    EXPECT_EQ(positions(6), std::pair(qsizetype(102), QList<qsizetype>{}));
    EXPECT_EQ(positions(1), std::nullopt) << "the open replaced the list";
    EXPECT_EQ(log.sizeAt(5), std::nullopt) << "not only appended since";
    EXPECT_EQ(log.sizeAt(6), 102);
    EXPECT_EQ(log.sizeBeforeAppends(), 100) << "an edit in place keeps every id where it was";

    // With 102 assets the last position is 101. The call still takes a revision, but breaks the
    // run as a replaced list would.
    log.recordEdits({102}); // 7: no asset there
    EXPECT_EQ(positions(6), std::nullopt);
    EXPECT_EQ(positions(7), std::pair(qsizetype(102), QList<qsizetype>{}));
    EXPECT_EQ(log.sizeBeforeAppends(), 102);
}

TEST(AssetAppendLogTest, a_list_older_than_the_edits_it_can_hold_counts_as_changed) {
    AssetAppendLog log;
    log.record(10, false);
    const quint64 start = log.revision();
    // Each call adds two positions, filling the capacity exactly. Repeats count towards it, though
    // only ten different positions are reported.
    for (qsizetype edit = 0; edit < AssetAppendLog::editCapacity / 2; ++edit)
        log.recordEdits({edit % 10, 9 - edit % 10});
    ASSERT_TRUE(log.changesSince(start));
    EXPECT_EQ(log.changesSince(start)->editedPositions.size(), 10);
    // Two positions more push out the first edit, so `start` is lost while the revision after that
    // edit still has all its changes.
    log.recordEdits({0, 1});
    EXPECT_EQ(log.changesSince(start), std::nullopt);
    EXPECT_TRUE(log.changesSince(start + 1));

    QList<qsizetype> many;
    // The `<=` makes one position more than the capacity, in a single call.
    for (qsizetype position = 0; position <= AssetAppendLog::editCapacity; ++position)
        many.append(position % 10);
    const quint64 before = log.revision();
    log.recordEdits(many);
    EXPECT_EQ(log.changesSince(before), std::nullopt) << "an edit of more than it holds";
    EXPECT_TRUE(log.changesSince(log.revision()));
}

} // namespace
} // namespace tarvel
