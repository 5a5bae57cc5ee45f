// One import analysed end to end: the library manager's queue against the fake llama-server for the vision
// model and the embeddings, through the services' library interfaces.
#include "inferencetestenvironment.h"

#include "library/librarymanager.h"
#include "media/imageencoder.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/heicfixture.h"
#include "support/imagefixtures.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// An iPhone photo or screenshot is HEIC, which Qt's own reader does not know: the analysis reads it as the
// import does and sends the server a JPEG, the only kind of bytes it is sent.
TEST_F(VisionAnalysisEndToEndTest, an_imported_heic_screenshot_is_analysed) {
    if (!heicEncoderAvailable())
        GTEST_SKIP() << noHeicEncoder;
    QImage screen(1170, 2532, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.fillRect(100, 300, 900, 600, Qt::darkBlue);
    painter.end();
    const Result<QByteArray> heic = ImageEncoder::encodeHeic(screen, 0.8);
    ASSERT_TRUE(heic) << heic.error().toStdString();
    const QString file = world.path(QStringLiteral("IMG_0042.HEIC"));
    ASSERT_TRUE(writeBytes(file, *heic));

    world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    const Uuid id = manager->assets.get().first().id;
    const auto state = [&] { return manager->visionQueue().processingStates().get().value(id); };
    ASSERT_TRUE(world.runUntil([&] {
        return manager->assets.get().first().aiScreenType.has_value() ||
               state().kind() == AssetProcessingState::Kind::failed;
    })) << "the analysis did not finish";

    EXPECT_EQ(manager->assets.get().first().aiScreenType, QStringLiteral("Dashboard"))
        << state().failureReason().toStdString();
    QStringList sent;
    for (const auto &[path, body] : world.requests()) {
        if (path != QLatin1String("POST /v1/chat/completions"))
            continue;
        const QJsonArray messages = QJsonDocument::fromJson(body).object().value("messages").toArray();
        const QJsonArray parts = messages.last().toObject().value("content").toArray();
        sent.append(parts.first().toObject().value("image_url").toObject().value("url").toString().left(27));
    }
    EXPECT_EQ(sent, QStringList{QStringLiteral("data:image/jpeg;base64,/9j/")});
}

} // namespace
} // namespace tarvel::test
