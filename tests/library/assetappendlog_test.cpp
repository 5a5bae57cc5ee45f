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
    for (qsizetype size = 1; size <= AssetAppendLog::capacity; ++size)
        log.record(size, true);
    EXPECT_EQ(log.sizeAt(start), std::nullopt);
    EXPECT_EQ(log.sizeAt(start + 1), 1);
    EXPECT_EQ(log.sizeAt(log.revision()), AssetAppendLog::capacity);
    EXPECT_EQ(log.sizeBeforeAppends(), 1);
}

} // namespace
} // namespace tarvel
