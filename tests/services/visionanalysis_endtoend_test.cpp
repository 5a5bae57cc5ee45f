// One import analysed end to end: the library manager's queue against the fake llama-server for the vision
// model and the embeddings, through the services' library interfaces.
#include "inferencetestenvironment.h"

#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/notificationcenter.h"
#include "services/inferenceshutdown.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/qtprinters.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

class VisionAnalysisEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.placeSmallVisionModel();
        world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
        world.placeEmbeddingModel();
        store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{world.path(QStringLiteral("support")), world.path(QStringLiteral("legacy"))},
            world.clock());
        const Result<Library> library = store->createLibrary(
            QStringLiteral("Shots"), folderURL(world.path(QStringLiteral("Shots"))), LibraryColor::blue);
        ASSERT_TRUE(library) << library.error().toStdString();
        LibraryServices services;
        services.visionServer = &vision;
        services.textEmbedding = &embeddings;
        services.visionInference = &visionInference;
        services.embeddingSearch = &embeddingSearch;
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{world.clock(), notifications, database, *store, services});
        const VoidResult opened = world.drive(manager->openLibrary(*library));
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }

    // The server the library's opening started, replaced by one that does what the test's behaviour says.
    void restartVisionServer() {
        ASSERT_TRUE(world.drive(vision.startServer()));
        world.drive(vision.stopServer());
        ASSERT_TRUE(world.drive(vision.startServer()));
    }

    // An image in the test's folder, of a screen with one dark panel.
    QString screenshot() {
        QImage screen(1280, 800, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        painter.fillRect(100, 100, 500, 300, Qt::darkBlue);
        painter.end();
        const QString file = world.path(QStringLiteral("screen.png"));
        EXPECT_TRUE(screen.save(file));
        return file;
    }

    void TearDown() override {
        if (manager)
            world.drive(manager->closeLibrary());
        world.drive(embeddings.stopServer());
    }


    InferenceTestEnvironment world;
    LlamaCppService vision{world.environment()};
    TextEmbeddingService embeddings{world.environment()};
    LlamaCppVisionInference visionInference{vision};
    TextEmbeddingSearch embeddingSearch{embeddings};
    NotificationCenter notifications;
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
};

TEST_F(VisionAnalysisEndToEndTest, an_imported_screenshot_gets_its_description_tags_and_embedding_and_is_found) {
    world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    ASSERT_TRUE(world.runUntil([this] {
        const Asset asset = manager->assets.get().first();
        return asset.embedding.has_value() && manager->visionQueue().queueTotalAtStart().get() == 0;
    })) << "the analysis did not finish";

    const Asset asset = manager->assets.get().first();
    EXPECT_EQ(asset.aiScreenType, QStringLiteral("Dashboard"));
    EXPECT_FALSE(asset.aiCaption.value_or(QString()).isEmpty());
    EXPECT_EQ(asset.aiModelId, QStringLiteral("qwen3-vl-2b-q4"));
    ASSERT_EQ(asset.highLevelTags.size(), 1);
    EXPECT_EQ(asset.highLevelTags[0].tag, QStringLiteral("Dashboard"));
    EXPECT_FALSE(asset.uiElementTags.isEmpty());
    const Result<QList<std::pair<Uuid, QByteArray>>> stored = world.drive(database.fetchEmbeddings());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (QList<std::pair<Uuid, QByteArray>>{{asset.id, *asset.embedding}}));

    const QList<Asset> found = world.drive(manager->semanticSearch(QStringLiteral("dashboard"), 50));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, asset.id);
}

// A model too slow for the queue (its only slot held by a long request): the analysis stalls, the watchdog
// takes the asset back after 45 s and queues it again, each time counted as a try, until it fails.
TEST_F(VisionAnalysisEndToEndTest, an_analysis_that_never_answers_fails_after_five_tries_and_the_run_ends) {
    world.setBehaviour(QStringLiteral("hang-requests"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    world.letClockRunPastHeldChatRequests();
    QStringList failures;
    QObject observer;
    manager->visionQueue().processingStates().observe(
        &observer, [&failures](const QHash<Uuid, AssetProcessingState> &states) {
            for (const AssetProcessingState &state : states)
                if (state.kind() == AssetProcessingState::Kind::failed &&
                    (failures.isEmpty() || failures.last() != state.failureReason()))
                    failures.append(state.failureReason());
        });
    ConsoleCapture console;

    world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    const QString assetID = manager->assets.get().first().id.toString();
    ASSERT_TRUE(world.runUntil(
        [&] {
            return !failures.isEmpty() && console.contains(QStringLiteral("✅ Processing queue completed"));
        },
        std::chrono::milliseconds(50)))
        << "the queue still goes round: " << console.lines().filter(QStringLiteral("🔄 Recovery")).size()
        << " requeues";

    EXPECT_EQ(failures, QStringList{QStringLiteral("Request timed out")});
    EXPECT_EQ(console.lines().filter(QStringLiteral("🔄 Recovery: requeued stalled asset ") + assetID).size(),
              4);
    EXPECT_EQ(
        console.lines().filter(QStringLiteral("⚠️ Vision: Max retries reached for ") + assetID).size(),
        1);
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(manager->assets.get().first().aiCaption.has_value());
}

// The quit cancels the analysis in flight: it did not time out, and it is not tried again.
TEST_F(VisionAnalysisEndToEndTest, an_analysis_cut_short_by_the_quit_is_neither_a_failure_nor_retried) {
    world.setBehaviour(QStringLiteral("hang-requests"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    ConsoleCapture console;
    world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}));
    const auto chatRequested = [this] {
        for (const auto &[path, body] : world.requests())
            if (path == QLatin1String("POST /v1/chat/completions"))
                return true;
        return false;
    };
    ASSERT_TRUE(world.runUntil(chatRequested)) << "the analysis sent no request";

    // The quit waits on the application's own clock; here the manual one moves on meanwhile.
    QTimer clockMover;
    QObject::connect(&clockMover, &QTimer::timeout,
                     [this] { world.clock().advance(std::chrono::milliseconds(20)); });
    clockMover.start(2);
    stopInferenceServers(vision, embeddings, std::chrono::seconds(20));
    clockMover.stop();
    ASSERT_TRUE(
        world.runUntil([this] { return !manager->visionQueue().currentlyProcessingAssetID().get(); }));

    expectAnalysisStoppedByQuit(console, manager->visionQueue(), QStringLiteral("screen"));
}

} // namespace
} // namespace tarvel::test
