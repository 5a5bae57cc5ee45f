#include "browser/content/contentreloadpipeline.h"

#include "platform/manualclock.h"
#include "support/sampleasset.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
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
    ContentReloadPipeline pipeline{clock,
                                   [this] {
                                       ++snapshotsTaken;
                                       AssetReloadSnapshot snapshot;
                                       snapshot.currentSearchText = QString::number(pipeline.generation());
                                       return snapshot;
                                   },
                                   [this](const AssetReloadSnapshot &snapshot, const QList<Asset> &) {
                                       applied << snapshot.currentSearchText;
                                   }};

    void waitUntilIdle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !pipeline.isBusy(); }, 5000)); }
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
    QTest::qWait(50); // the first pass finishes while request 2 waits
    EXPECT_TRUE(fixture.applied.isEmpty());
    fixture.clock.advance(120ms);
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.applied, QStringList{"2"});
}

// A pipeline over a library list of its own, named by a revision the test sets.
struct LibraryPipelineFixture {
    ManualClock clock;
    QList<Asset> library;
    quint64 revision = 0;
    QString searchText;
    int appliedCount = 0;
    ContentReloadPipeline pipeline{clock,
                                   [this] {
                                       AssetReloadSnapshot snapshot;
                                       snapshot.libraryAssets = library;
                                       snapshot.assets = library;
                                       snapshot.libraryRevision = revision;
                                       snapshot.currentSearchText = searchText;
                                       return snapshot;
                                   },
                                   [this](const AssetReloadSnapshot &, const QList<Asset> &) { ++appliedCount; }};

    LibraryPipelineFixture() {
        for (int i = 0; i < 200; ++i)
            library.append(test::plainImageAsset(QStringLiteral("shot-%1").arg(i), QStringLiteral("a/%1.png").arg(i),
                                                 QDateTime::currentDateTimeUtc()));
    }

    void reload() {
        pipeline.requestReload();
        clock.advance(ContentReloadPipeline::quietPeriod);
    }
};

TEST(ContentReloadPipeline, a_shown_list_is_indexed_in_the_background_before_anyone_searches) {
    LibraryPipelineFixture fixture;
    fixture.revision = 1;
    fixture.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pipeline.indexedRevision() == 1; }, 5000))
        << "the first list shown, with no search typed";

    // A change makes a new list: its texts are indexed in turn, the unchanged ones taken from the last index.
    fixture.library[7].name = QStringLiteral("renamed");
    fixture.revision = 2;
    fixture.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pipeline.indexedRevision() == 2; }, 5000));
    EXPECT_EQ(fixture.appliedCount, 2);
}

TEST(ContentReloadPipeline, an_index_finished_after_the_library_closed_is_dropped) {
    LibraryPipelineFixture fixture;
    fixture.revision = 1;
    fixture.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.appliedCount == 1; }, 5000));
    fixture.pipeline.releaseCache(); // the library closes while its texts may still be indexed
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the finished index reaches the pipeline
    EXPECT_EQ(fixture.pipeline.indexedRevision(), 0u);
}

} // namespace
} // namespace tarvel
