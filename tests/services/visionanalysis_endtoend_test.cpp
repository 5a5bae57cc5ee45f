// One import analysed end to end: the library manager's queue against the fake llama-server for the vision
// model and the embeddings, through the services' library interfaces.
#include "inferencetestenvironment.h"

#include "platform/consolecapture.h"
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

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
        const Result<Library> created = store->createLibrary(
            QStringLiteral("Shots"), folderURL(world.path(QStringLiteral("Shots"))), LibraryColor::blue);
        ASSERT_TRUE(created) << created.error().toStdString();
        library = *created;
        LibraryServices services;
        services.visionServer = &vision;
        services.textEmbedding = &embeddings;
        services.visionInference = &visionInference;
        services.embeddingSearch = &embeddingSearch;
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{world.clock(), notifications, database, *store, services});
        const VoidResult opened = world.drive(manager->openLibrary(library));
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }

    // Imports a screenshot and waits for its analysis to end.
    Asset importScreenshot(const QString &name, const ImportOptions &options = {}) {
        QImage screen(1280, 800, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        painter.fillRect(100, 100, 500, 300, Qt::darkBlue);
        painter.end();
        const QString file = world.path(name + QStringLiteral(".png"));
        EXPECT_TRUE(screen.save(file));
        world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, options));
        const Uuid assetID = manager->assets.get().last().id;
        EXPECT_TRUE(world.runUntil([&] {
            return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() && queueIsIdle();
        })) << "the analysis did not finish";
        return *stored(assetID);
    }

    bool queueIsIdle() const { return manager->visionQueue().queueTotalAtStart().get() == 0; }
    bool waitForQueue() {
        return world.runUntil([this] { return queueIsIdle(); });
    }

    std::optional<Asset> stored(const Uuid &assetID) const {
        for (const Asset &asset : manager->assets.get())
            if (asset.id == assetID)
                return asset;
        return std::nullopt;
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
    Library library;
    std::unique_ptr<LibraryManager> manager;
};

TEST_F(VisionAnalysisEndToEndTest, an_imported_screenshot_gets_its_description_tags_and_embedding_and_is_found) {
    QImage screen(1280, 800, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.fillRect(100, 100, 500, 300, Qt::darkBlue);
    painter.end();
    const QString file = world.path(QStringLiteral("screen.png"));
    ASSERT_TRUE(screen.save(file));

    world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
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

// A small image goes to the model as it is; one the server cannot decode (a TIFF) is answered with 400 and
// the reason, once: no retry could succeed.
TEST_F(VisionAnalysisEndToEndTest, an_image_the_server_cannot_decode_fails_once_with_the_servers_reason) {
    const QString file = world.path(QStringLiteral("icon.tiff"));
    QImage icon(150, 150, QImage::Format_RGB32);
    icon.fill(Qt::darkGreen);
    ASSERT_TRUE(icon.save(file, "TIFF"));
    // The queue forgets its states when its run ends: the failure is caught as it is set.
    QStringList failures;
    QObject observer;
    manager->visionQueue().processingStates().observe(&observer, [&failures](const auto &states) {
        for (const AssetProcessingState &state : states)
            if (state.kind() == AssetProcessingState::Kind::failed && !failures.contains(state.failureReason()))
                failures.append(state.failureReason());
    });
    world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
    ASSERT_TRUE(world.runUntil([&] { return !failures.isEmpty() && queueIsIdle(); }));
    EXPECT_EQ(failures, QStringList{QStringLiteral("Analysis failed: HTTP 400: Failed to load image or audio file")});
    int chatRequests = 0;
    for (const auto &[path, body] : world.requests())
        chatRequests += path == QLatin1String("POST /v1/chat/completions");
    EXPECT_EQ(chatRequests, 1);
}

} // namespace
} // namespace tarvel::test
