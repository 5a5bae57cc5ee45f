#include "browser/content/contentreloadpipeline.h"

#include "platform/manualclock.h"
#include "support/waituntil.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A pipeline whose snapshots carry the request number as their search text, recording what reaches the
// grid.
struct PipelineFixture {
    ManualClock clock;
    quint64 snapshotsTaken = 0;
    QStringList applied;
    ContentReloadPipeline pipeline{
        clock,
        [this] {
            ++snapshotsTaken;
            AssetReloadSnapshot snapshot;
            snapshot.currentSearchText = QString::number(pipeline.generation());
            return snapshot;
        },
        [this](const AssetReloadSnapshot &snapshot, const QList<Asset> &, const QList<Asset> &) {
            applied << snapshot.currentSearchText;
        }};

    void waitUntilIdle() { ASSERT_TRUE(test::waitUntil([this] { return !pipeline.isBusy(); })); }
};

TEST(ContentReloadPipeline, a_burst_reloads_once_120ms_after_its_last_request) {
    PipelineFixture fixture;
    for (int request = 0; request < 10; ++request) {
        fixture.pipeline.requestReload();
        fixture.clock.advance(50ms);
    }
    EXPECT_EQ(fixture.snapshotsTaken, 0u);
    fixture.clock.advance(69ms);
    EXPECT_EQ(fixture.snapshotsTaken, 0u);
    fixture.clock.advance(1ms);
    EXPECT_EQ(fixture.snapshotsTaken, 1u);
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.applied, QStringList{"10"});
}

TEST(ContentReloadPipeline, a_request_during_filtering_makes_the_result_stale) {
    PipelineFixture fixture;
    fixture.pipeline.requestReload();
    fixture.clock.advance(120ms); // the snapshot of request 1 is being filtered
    ASSERT_EQ(fixture.snapshotsTaken, 1u);
    fixture.pipeline.requestReload();
    // Whether the stale pass ends while request 2 waits or while its pass runs, it hands back nothing.
    EXPECT_TRUE(fixture.applied.isEmpty());
    fixture.clock.advance(120ms);
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.applied, QStringList{"2"});
}

TEST(ContentReloadPipeline, a_follow_up_during_filtering_lets_that_pass_show_its_result_first) {
    PipelineFixture fixture;
    fixture.pipeline.requestReload();
    fixture.clock.advance(120ms); // the snapshot of request 1 is being filtered
    ASSERT_EQ(fixture.snapshotsTaken, 1u);
    fixture.pipeline.requestFollowUpReload(); // a ranking arrived
    ASSERT_TRUE(test::waitUntil([&fixture] { return !fixture.applied.isEmpty(); }));
    EXPECT_EQ(fixture.applied, QStringList{"1"});
    fixture.clock.advance(120ms);
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.applied, (QStringList{"1", "2"}));
}

TEST(ContentReloadPipeline, a_follow_up_during_a_quiet_period_joins_its_pass) {
    PipelineFixture fixture;
    fixture.pipeline.requestReload();
    fixture.clock.advance(100ms);
    fixture.pipeline.requestFollowUpReload();
    fixture.clock.advance(20ms); // the quiet period of the first request is not restarted
    EXPECT_EQ(fixture.snapshotsTaken, 1u);
    fixture.waitUntilIdle();
    fixture.clock.advance(120ms);
    EXPECT_EQ(fixture.snapshotsTaken, 1u);
    EXPECT_EQ(fixture.applied, QStringList{"1"});
}

} // namespace
} // namespace tarvel
