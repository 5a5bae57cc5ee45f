// The AI analysis section in the inspector while the library's analysis queue runs against the fake
// llama-server: the button queues the shown asset, the section follows "Queued" and "Processing..." to the
// results, a cancel withdraws it (also when the server answers after the cancel), and a late state for an
// asset no longer shown changes nothing.
#include "browser/grid/gridfixture.h"
#include "browser/inspector/activityspinner.h"
#include "browser/inspector/flowlayoutview.h"
#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/inspector/simpletagchipview.h"
#include "design/appiconbutton.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/consolecapture.h"
#include "platform/notificationcenter.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/qtprinters.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace tarvel::test {
namespace {

class AIAnalysisQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.placeSmallVisionModel();
        world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
        store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{world.path(QStringLiteral("support")), world.path(QStringLiteral("legacy"))},
            world.clock());
        const Result<Library> created = store->createLibrary(
            QStringLiteral("Shots"), folderURL(world.path(QStringLiteral("Shots"))), LibraryColor::blue);
        ASSERT_TRUE(created) << created.error().toStdString();
        library = *created;
        LibraryServices services;
        services.visionServer = &vision;
        services.visionInference = &visionInference;
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{world.clock(), notifications(), database, *store, services});
        const VoidResult opened = world.drive(manager->openLibrary(library));
        ASSERT_TRUE(opened) << opened.error().toStdString();
        inspector = std::make_unique<InspectorViewController>(AssetGridServices{
            *manager, notifications(), cache, loader, world.clock(), sounds, desktop, prompts, nullptr, {}});
        inspector->resize(320, 900);
        inspector->show();
    }

    void TearDown() override {
        inspector.reset();
        if (manager)
            world.drive(manager->closeLibrary());
        world.drive(vision.stopServer());
    }

    // A screenshot stored in the library with its file, never analysed.
    Asset addScreenshot(const QString &name) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = name + QStringLiteral(".png");
        asset.filePath = asset.name;
        asset.width = 320;
        asset.height = 200;
        asset.dateAdded = world.clock().now();
        asset.dateModified = asset.dateAdded;
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        EXPECT_TRUE(image.save(manager->assetFileURL(asset)->toLocalFile()));
        EXPECT_TRUE(world.drive(database.insertAsset(asset)));
        manager->assets.mutate([&](AssetList &assets) { assets.append(asset); });
        return asset;
    }


    // The views follow the library through the application's notification centre.
    static NotificationCenter &notifications() { return NotificationCenter::defaultCenter(); }
    InspectorAITagsSection &section() const { return inspector->aiTagsSection(); }
    QString status() const {
        return section().statusLabel().isVisibleTo(&section()) ? section().statusLabel().text() : QString();
    }

    InferenceTestEnvironment world;
    LlamaCppService vision{world.environment()};
    LlamaCppVisionInference visionInference{vision};
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    Library library;
    std::unique_ptr<LibraryManager> manager;
    ThumbnailCache cache{16 * 1024 * 1024};
    ThumbnailLoader loader{cache};
    RecordingSounds sounds;
    RecordingDesktop desktop;
    RecordingPrompts prompts;
    std::unique_ptr<InspectorViewController> inspector;
};

TEST_F(AIAnalysisQueueTest, the_button_queues_the_shown_asset_and_the_section_follows_it_to_the_results) {
    world.setBehaviour(QStringLiteral("slow-start=400"));
    const Asset shot = addScreenshot(QStringLiteral("Dashboard"));
    inspector->updateSelection({shot.id});
    EXPECT_EQ(status(), QStringLiteral("Not processed yet"));
    QStringList seen;
    const auto record = [&] {
        if (seen.isEmpty() || seen.last() != status())
            seen.append(status());
    };
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    ASSERT_TRUE(world.runUntil([&] {
        record();
        return !section().classificationFlow().arrangedSubviews().isEmpty();
    })) << "the analysis never showed; states seen: " << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Processing..."))) << seen.join(", ").toStdString();
    EXPECT_FALSE(section().spinner().isVisibleTo(&section()));
    EXPECT_EQ(section().actionButton().toolTip(), QStringLiteral("Add to processing queue"));
    const auto *first = static_cast<SimpleTagChipView *>(section().classificationFlow().arrangedSubviews().first());
    EXPECT_EQ(first->label(), QStringLiteral("Dashboard"));
    EXPECT_TRUE(prompts.modelRequired == 0);
}

TEST_F(AIAnalysisQueueTest, cancelling_a_hanging_analysis_shows_the_asset_as_it_was_and_late_states_are_dropped) {
    world.setBehaviour(QStringLiteral("hang"));
    const Asset shot = addScreenshot(QStringLiteral("Hanging"));
    const Asset other = addScreenshot(QStringLiteral("Other"));
    inspector->updateSelection({shot.id});
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    ASSERT_TRUE(world.runUntil([&] { return status() == QStringLiteral("Processing..."); })) << status().toStdString();
    EXPECT_EQ(section().actionButton().toolTip(), QStringLiteral("Cancel processing"));

    inspector->updateSelection({other.id}); // the shown asset changes while the first is analysed
    EXPECT_EQ(status(), QStringLiteral("Not processed yet"));
    manager->visionQueue().setProcessingState(AssetProcessingState::processing(), shot.id); // late news of the first
    EXPECT_EQ(status(), QStringLiteral("Not processed yet"));

    inspector->updateSelection({shot.id});
    EXPECT_EQ(status(), QStringLiteral("Processing..."));
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton); // cancel
    ASSERT_TRUE(world.runUntil([&] { return status() == QStringLiteral("Not processed yet"); })) << status().toStdString();
    EXPECT_FALSE(manager->visionQueue().processingStates().get().contains(shot.id));
    EXPECT_EQ(section().actionButton().toolTip(), QStringLiteral("Add to processing queue"));
}

// The server answers every analysis with its 500 for output it cannot parse, as the real one does with a
// model that writes nonsense. Each asset is tried as often as the retries allow, then counted as done: the
// run, and the progress the queue indicator shows, holds both assets until both have failed, and the
// section says why, also once the run has ended and when the asset is shown again.
TEST_F(AIAnalysisQueueTest, an_asset_the_server_refuses_every_time_counts_as_done_and_the_section_says_why) {
    world.setBehaviour(QStringLiteral("chat-unparseable"));
    world.drive(vision.stopServer()); // the next analysis starts a server that answers so
    ConsoleCapture console;
    const Asset first = addScreenshot(QStringLiteral("Refused"));
    const Asset second = addScreenshot(QStringLiteral("Also refused"));
    const VisionQueue &queue = manager->visionQueue();
    QStringList progress; // processed / total at each change, as the indicator shows them
    const auto record = [&] {
        const QString step = QString::number(queue.queueProcessedCount().get()) + u'/' +
                             QString::number(queue.queueTotalAtStart().get());
        if (progress.isEmpty() || progress.last() != step)
            progress.append(step);
    };
    queue.queueProcessedCount().observe(&section(), [&](qint64) { record(); });
    queue.queueTotalAtStart().observe(&section(), [&](qint64) { record(); });
    inspector->updateSelection({first.id});
    manager->enqueueVisionProcessing({first.id, second.id});
    ASSERT_TRUE(world.runUntil([&] {
        return queue.queueTotalAtStart().get() == 0 && !queue.isLoopRunning().get() &&
               queue.visionRetryAttempts().get().isEmpty();
    })) << progress.join(u' ').toStdString();

    // The run: the steps before its total first went back to 0; none after it.
    const auto endsRun = [](const QString &step) { return step.endsWith(QStringLiteral("/0")); };
    const qsizetype end = std::find_if(progress.cbegin(), progress.cend(), endsRun) - progress.cbegin();
    EXPECT_EQ(progress.mid(0, end), (QStringList{QStringLiteral("0/2"), QStringLiteral("1/2"), QStringLiteral("2/2")}))
        << "the run ended before its failures were counted: " << progress.join(u' ').toStdString();
    EXPECT_TRUE(std::all_of(progress.cbegin() + end, progress.cend(), endsRun))
        << "the retries ran in a run of their own: " << progress.join(u' ').toStdString();
    EXPECT_EQ(console.lines().count(QStringLiteral("🤖 Vision: Analyzing Refused.png...")), 5);
    EXPECT_EQ(console.lines().count(QStringLiteral("🤖 Vision: Analyzing Also refused.png...")), 5);

    const QString told = QStringLiteral("Could not analyze this asset (HTTP 500: The model produced output that does "
                                        "not match the expected peg-native format).");
    EXPECT_EQ(status(), told);
    EXPECT_EQ(section().actionButton().toolTip(), QStringLiteral("Add to processing queue"));
    inspector->updateSelection({second.id});
    EXPECT_EQ(status(), told);
    inspector->updateSelection({first.id});
    EXPECT_EQ(status(), told);

    // Queued again, the asset is no longer shown as failed.
    world.setBehaviour(QString());
    world.drive(vision.stopServer());
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    ASSERT_TRUE(world.runUntil([&] { return status() != told; }));
    ASSERT_TRUE(world.runUntil([&] { return !section().classificationFlow().arrangedSubviews().isEmpty(); }));
    EXPECT_FALSE(section().statusLabel().isVisibleTo(&section())) << status().toStdString();
}

// The server refuses the picture; the user quits and comes back later. The section still says why the
// analysis failed, rather than that the asset was never analysed.
TEST_F(AIAnalysisQueueTest, a_failures_reason_is_still_told_after_the_library_is_opened_again) {
    world.setBehaviour(QStringLiteral("chat-status=400"));
    world.drive(vision.stopServer()); // the next analysis starts a server that answers so
    const Asset shot = addScreenshot(QStringLiteral("Refused"));
    inspector->updateSelection({shot.id});
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    const QString told = QStringLiteral("Could not analyze this asset (HTTP 400: refused).");
    ASSERT_TRUE(world.runUntil([&] {
        return status() == told && manager->visionQueue().queueTotalAtStart().get() == 0;
    })) << status().toStdString();

    inspector->updateSelection({});
    world.drive(manager->closeLibrary());
    ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    inspector->updateSelection({shot.id});
    EXPECT_EQ(status(), told);
}

// How the server answers the analysis that the user cancels while it runs.
struct LateAnswer {
    const char *behaviour;
    // The console line that shows the answer has come back.
    const char *arrivalLine;
};

class AIAnalysisLateAnswerTest : public AIAnalysisQueueTest, public ::testing::WithParamInterface<LateAnswer> {};

// The only asset of a run is cancelled while the server still loads its model: the run ends at once, and the
// request goes out after the cancel.
// Whatever the server answers then, and whatever the user queues meanwhile, the asset stays as it was: no
// result is written to it, no retry brings it back, and it counts in no run.
TEST_P(AIAnalysisLateAnswerTest, an_analysis_cancelled_while_it_runs_leaves_the_asset_as_it_was) {
    world.setBehaviour(QString::fromLatin1(GetParam().behaviour));
    world.drive(vision.stopServer()); // the server the library's opening started knows nothing of it
    ConsoleCapture console;
    const Asset shot = addScreenshot(QStringLiteral("Cancelled"));
    const Asset other = addScreenshot(QStringLiteral("Next"));
    inspector->updateSelection({shot.id});
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    // The server is still loading its model: the request goes out after the cancel.
    ASSERT_TRUE(world.runUntil([&] { return status() == QStringLiteral("Processing..."); })) << status().toStdString();
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton); // cancel
    ASSERT_TRUE(world.runUntil([&] { return status() == QStringLiteral("Not processed yet"); })) << status().toStdString();

    // The user queues the next asset before the first answer is back.
    // The run's progress until the loop has gone on to the next asset (the retries of a failing next asset
    // outlive its run).
    QStringList progress;
    bool watching = true;
    const VisionQueue &queue = manager->visionQueue();
    queue.queueProcessedCount().observe(&section(), [&](qint64 processed) {
        if (watching)
            progress.append(QString::number(processed) + u'/' + QString::number(queue.queueTotalAtStart().get()));
    });
    inspector->updateSelection({other.id});
    QTest::mouseClick(&section().actionButton(), Qt::LeftButton);
    ASSERT_TRUE(world.runUntil([&] { return console.lines().join(u'\n').contains(QString::fromUtf8(GetParam().arrivalLine)); }))
        << console.lines().join(u'\n').toStdString();
    ASSERT_TRUE(world.runUntil([&] { return console.contains(QStringLiteral("🤖 Vision: Analyzing Next.png...")); }));
    watching = false;
    // Until every retry that a failure scheduled has run.
    ASSERT_TRUE(world.runUntil([&] {
        return queue.queueTotalAtStart().get() == 0 && !queue.isLoopRunning().get() &&
               queue.visionRetryAttempts().get().isEmpty();
    }));

    ASSERT_EQ(manager->assets.get().size(), 2);
    EXPECT_EQ(manager->assets.get()[0].aiCaption, std::nullopt);
    EXPECT_EQ(manager->assets.get()[0].aiModelId, std::nullopt);
    const Result<AssetList> stored = world.drive(database.fetchAllAssets());
    ASSERT_TRUE(stored) << stored.error().toStdString();
    for (const Asset &row : *stored) {
        if (row.id == shot.id) {
            EXPECT_EQ(row.aiCaption, std::nullopt) << "the cancelled result reached the database";
        }
    }
    EXPECT_FALSE(console.lines().join(u'\n').contains(QStringLiteral("✅ Vision: Cancelled.png")));
    for (const QString &step : progress)
        EXPECT_LE(step.section(u'/', 0, 0).toLongLong(), step.section(u'/', 1, 1).toLongLong())
            << "a run counted more assets than it held: " << progress.join(u' ').toStdString();
    inspector->updateSelection({shot.id});
    EXPECT_EQ(status(), QStringLiteral("Not processed yet"));
    EXPECT_EQ(console.lines().count(QStringLiteral("🤖 Vision: Analyzing Cancelled.png...")), 1)
        << "the cancelled asset was analysed again";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AIAnalysisLateAnswerTest,
    ::testing::Values(LateAnswer{"slow-start=1500", "📝 Raw response"},
                      // The answer of the real server when the small model's output does not parse: a failure
                      // worth a retry for an asset still wanted.
                      LateAnswer{"slow-start=1500,chat-unparseable", "❌ HTTP error response"}));

} // namespace
} // namespace tarvel::test
