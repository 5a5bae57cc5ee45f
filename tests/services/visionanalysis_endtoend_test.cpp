// One import analysed end to end: the library manager's queue against the fake llama-server for the vision
// model and the embeddings, through the services' library interfaces.
#include "inferencetestenvironment.h"

#include "library/librarymanager.h"
#include "media/imageencoder.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/console.h"
#include "platform/consolecapture.h"
#include "platform/notificationcenter.h"
#include "platform/threadsanitizer.h"
#include "services/consolefailurelog.h"
#include "services/diagnosticsreport.h"
#include "services/filelogger.h"
#include "services/inferenceshutdown.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/busyglobalpool.h"
#include "support/drawingprocesstestseam.h"
#include "support/ffmpegtool.h"
#include "support/heicfixture.h"
#include "support/hostiledrawings.h"
#include "support/illustration.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"
#include "support/standindrawingprocesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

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

    // The server the library's opening started, replaced by one that does what the test's behaviour says.
    void restartVisionServer() {
        ASSERT_TRUE(world.drive(vision.startServer()));
        world.drive(vision.stopServer());
        ASSERT_TRUE(world.drive(vision.startServer()));
    }

    // An image in the test's folder, of a screen with one dark panel.
    QString screenshot(const QString &name = QStringLiteral("screen")) {
        QImage screen(1280, 800, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        painter.fillRect(100, 100, 500, 300, Qt::darkBlue);
        painter.end();
        const QString file = world.path(name + QStringLiteral(".png"));
        EXPECT_TRUE(screen.save(file));
        return file;
    }

    // Imports a screenshot and waits for its analysis to end.
    Asset importScreenshot(const QString &name, const ImportOptions &options = {}) {
        world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot(name))}, options));
        const Uuid assetID = manager->assets.get().last().id;
        EXPECT_TRUE(world.runUntil([&] {
            return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() && queueIsIdle();
        })) << "the analysis did not finish";
        return *stored(assetID);
    }

    // How many analyses the vision server was asked for.
    int chatRequests() const {
        int count = 0;
        for (const auto &[path, body] : world.requests())
            count += path == QLatin1String("POST /v1/chat/completions");
        return count;
    }

    // The pictures the vision server was sent, in order.
    QList<QImage> picturesSent() const {
        QList<QImage> pictures;
        for (const auto &[path, body] : world.requests()) {
            if (path != QLatin1String("POST /v1/chat/completions"))
                continue;
            const QJsonArray messages = QJsonDocument::fromJson(body).object().value("messages").toArray();
            const QJsonArray parts = messages.last().toObject().value("content").toArray();
            const QString url =
                parts.first().toObject().value("image_url").toObject().value("url").toString();
            pictures.append(QImage::fromData(
                QByteArray::fromBase64(url.section(QStringLiteral(";base64,"), 1).toLatin1())));
        }
        return pictures;
    }

    bool queueIsIdle() const { return manager->visionQueue().queueTotalAtStart().get() == 0; }
    bool waitForQueue() {
        return world.runUntil([this] { return queueIsIdle(); });
    }

    // The failure reasons the queue sets, each once, while `observer` lives: the queue forgets its states
    // when its run ends, so each is caught as it is set.
    const QStringList &watchFailures(QObject &observer) {
        manager->visionQueue().processingStates().observe(&observer, [this](const auto &states) {
            for (const AssetProcessingState &state : states)
                if (state.kind() == AssetProcessingState::Kind::failed &&
                    !failuresSeen.contains(state.failureReason()))
                    failuresSeen.append(state.failureReason());
        });
        return failuresSeen;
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
    QStringList failuresSeen;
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

// An iPhone photo or screenshot is HEIC, which Qt's own reader does not know: the analysis reads it as the
// import does and sends the server a JPEG, the only kind of bytes it is sent.
TEST_F(VisionAnalysisEndToEndTest, an_imported_heic_screenshot_is_analysed) {
    if (!heicEncoderAvailable())
        SKIP_WITHOUT_TOOL(heicEncoderTool);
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
    // Until the run has ended, its embedding included, so that no request is left in flight at the end.
    ASSERT_TRUE(world.runUntil([&] {
        const bool ended = manager->assets.get().first().embedding.has_value() &&
                           manager->visionQueue().queueTotalAtStart().get() == 0;
        return ended || state().kind() == AssetProcessingState::Kind::failed;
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

// The picture the vision model is sent for a drawing from outside is drawn by the library's decoder: a
// drawing made to reach this machine's files shows none of them, and none holds the queue.
TEST_F(VisionAnalysisEndToEndTest, the_picture_sent_for_a_hostile_drawing_shows_nothing_of_this_machine) {
    const HostileDrawings drawings(world.path(QString()));
    QList<QUrl> files;
    for (const HostileDrawing &drawing : drawings.all()) {
        // Imported as .svg files: the name does not decide how a drawing is read.
        const QString file = world.path(QFileInfo(drawing.fileName).completeBaseName() + QStringLiteral(".svg"));
        ASSERT_TRUE(writeBytes(file, drawing.bytes));
        files.append(QUrl::fromLocalFile(file));
    }

    world.drive(manager->importFiles(files, ImportOptions{}));
    ASSERT_FALSE(manager->assets.get().isEmpty());
    ASSERT_TRUE(waitForQueue()) << "the analyses did not end";

    const QList<QImage> pictures = picturesSent();
    for (qsizetype picture = 0; picture < pictures.size(); ++picture) {
        ASSERT_FALSE(pictures[picture].isNull());
        EXPECT_FALSE(HostileDrawings::showsPlantedColor(pictures[picture])) << "picture " << picture;
    }
    EXPECT_GT(pictures.size(), 0);
    DrawingProcessTestSeam::endRunningDrawings();
}

// The analysis makes the picture it sends of a drawing or a video on a thread of its own: Qt 6.4 scales and
// converts the window's large images in pieces on its global pool and waits for them, so a drawing or a
// decode there held the window, and work there held the analysis.
TEST_F(VisionAnalysisEndToEndTest,
       the_picture_of_a_drawing_or_a_video_is_made_while_the_global_pool_is_taken) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the video");
    const QString drawing = world.path(QStringLiteral("logo.svg"));
    ASSERT_TRUE(writeBytes(drawing, "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
                                    "<rect width='200' height='300' fill='#203080'/></svg>"));
    const QString video = world.path(QStringLiteral("walkthrough.mp4"));
    ASSERT_TRUE(writeTestVideo(video, QStringLiteral("testsrc=size=320x180:rate=25:duration=1")));
    // The pictures are made in the temporary folder, this test's own here.
    const QDir temporary(world.path(QStringLiteral("temporary")));
    ASSERT_TRUE(temporary.mkpath(QStringLiteral(".")));
    const QByteArray systemTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restoreTemporary = qScopeGuard([&systemTemporary] { qputenv("TMPDIR", systemTemporary); });
    const auto picturesMade = [&temporary] {
        return !temporary.entryList({QStringLiteral("tarvel-vision-*")}, QDir::Files).isEmpty();
    };
    struct Case {
        const char *what;
        QString file;
    };
    const Case cases[] = {{"a drawing", drawing}, {"a video", video}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        std::optional<BusyGlobalPool> busyPool(std::in_place, 0);
        world.drive(manager->importFiles({QUrl::fromLocalFile(test.file)}, ImportOptions{}));
        const Uuid assetID = manager->assets.get().last().id;
        const auto ended = [&] {
            return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() ||
                   manager->visionQueue().processingStates().get().value(assetID).kind() ==
                       AssetProcessingState::Kind::failed;
        };

        ASSERT_TRUE(world.runUntil([&] { return picturesMade() || ended(); }));
        EXPECT_TRUE(picturesMade()) << "the picture waited for the global pool";
        // The server's own reading of the picture scales it, in pieces on the global pool.
        busyPool.reset();
        EXPECT_TRUE(world.runUntil([&] { return ended() && queueIsIdle(); }));
        EXPECT_FALSE(stored(assetID)->aiCaption.value_or(QString()).isEmpty());
    }
}

// A drawing's stored thumbnail serves the analysis where it has every pixel the model reads (the model reads
// a landscape picture 1,080 pixels wide, and a drawing's thumbnail is drawn at 1,200): the drawing is not
// drawn again. A smaller drawing, whose thumbnail has fewer, is drawn at the model's size.
TEST_F(VisionAnalysisEndToEndTest,
       a_drawing_is_drawn_for_the_analysis_only_where_its_thumbnail_has_too_few_pixels) {
    struct Case {
        const char *what;
        QSize size;
        qsizetype drawingRuns; // the import's, and the analysis's when it draws
    };
    const Case cases[] = {{"a poster", {1600, 1200}, 1}, {"a badge", {400, 300}, 2}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        const QString folder = world.path(QString::fromUtf8(test.what).replace(u' ', u'-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString counting = countingDrawingProcess(folder);
        ASSERT_FALSE(counting.isEmpty());
        const DrawingProcessTestSeam seam(counting);
        const QString file = QDir(folder).filePath(QStringLiteral("drawing.svg"));
        const QByteArray width = QByteArray::number(test.size.width()),
                         height = QByteArray::number(test.size.height());
        ASSERT_TRUE(writeBytes(file, "<svg xmlns='http://www.w3.org/2000/svg' width='" + width +
                                         "' height='" + height + "'><rect width='" + width + "' height='" +
                                         height + "' fill='#203080'/></svg>"));
        const qsizetype sentBefore = picturesSent().size();

        world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
        const Uuid assetID = manager->assets.get().last().id;
        ASSERT_TRUE(world.runUntil([&] {
            return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() && queueIsIdle();
        })) << "the analysis did not finish";

        EXPECT_EQ(drawingRuns(counting), test.drawingRuns);
        const QList<QImage> sent = picturesSent();
        ASSERT_EQ(sent.size(), sentBefore + 1);
        EXPECT_EQ(sent.last().size(), QSize(1080, 700)); // the strip from its top that the model reads
    }
}

// A heavy illustration imported while its thumbnail is still being drawn is not drawn for its analysis too: the
// analysis waits for the thumbnail and reads it once it is drawn.
TEST_F(VisionAnalysisEndToEndTest, an_illustration_whose_thumbnail_is_drawn_later_is_analysed_from_it) {
    // Held, the drawing is as heavy as the test makes it; its own picture is quick to draw once let go, so
    // that a loaded machine draws it well within the limits.
    const QString illustrationFile = world.path(QStringLiteral("illustration.svg"));
    ASSERT_TRUE(writeBytes(illustrationFile, "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'>"
                                             "<rect width='1600' height='1200' fill='#2563EB'/></svg>"));
    // The import gives up on the picture after its share of the limits and leaves it to be drawn later,
    // under the whole of them, once the test lets it.
    const QString folder = world.path(QStringLiteral("held"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const HeldDrawings held(folder);
    world.drive(manager->importFiles({QUrl::fromLocalFile(illustrationFile)}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    const Uuid assetID = manager->assets.get().first().id;
    ASSERT_TRUE(world.runUntil([&] { return HeldDrawings::isDrawing() && manager->areThumbnailsLeftToDraw(assetID); }))
        << "the thumbnail is not being drawn";
    EXPECT_TRUE(queueIsIdle()) << "analysed while its thumbnail is being drawn";

    ASSERT_TRUE(held.letGo());
    const QString thumbnail =
        ThumbnailFiles::smallFilePath(folderPath(*manager->thumbnailsDirectory()), assetID);
    ASSERT_TRUE(world.runUntil([&] { return QFileInfo::exists(thumbnail); }));
    // The import's run and the thumbnail's, each counted once it has ended.
    const qsizetype runs = held.runs();
    ASSERT_TRUE(world.runUntil([&] {
        return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() && queueIsIdle();
    })) << "the analysis did not follow the thumbnail";
    EXPECT_EQ(held.runs(), runs) << "drawn for the analysis";
    EXPECT_EQ(chatRequests(), 1);
    EXPECT_EQ(picturesSent().last().size(), QSize(1080, 700));
}

// A heavy illustration whose thumbnail stopped at a drawing limit (limits made small here): the analysis
// draws it itself, within the drawing limits. Stopped there too, it fails with that limit, blamed on the file
// rather than on the server, and is not tried again while nothing changed; once the next open draws the
// thumbnail under larger limits, the analysis is queued again and reads it.
TEST_F(VisionAnalysisEndToEndTest,
       an_illustration_stopped_at_a_drawing_limit_is_told_and_analysed_once_its_thumbnail_is_drawn) {
    // Under ThreadSanitizer the drawing process's own start takes longer: the limit and the drawing stretch
    // alike, so that the size is still read within it and the picture still outgrows it.
    const std::chrono::seconds processorLimit(threadSanitizerSlowdown);
    IllustrationShape heavier;
    heavier.paths *= threadSanitizerSlowdown;
    const QString illustrationFile = world.path(QStringLiteral("illustration.svg"));
    ASSERT_TRUE(writeBytes(illustrationFile, illustration(heavier)));
    const auto endDrawings = qScopeGuard([] { DrawingProcessTestSeam::endRunningDrawings(); });
    const QString counting = countingDrawingProcess(world.path(QString()));
    ASSERT_FALSE(counting.isEmpty());
    std::optional<DrawingProcessTestSeam> seam(
        std::in_place, counting, DrawingProcess::Limits{processorLimit, DrawingProcess::limits.wallClock});
    // The analysis waits until the thumbnail's drawing has ended.
    manager->visionQueue().setProcessingPaused(true);
    world.drive(manager->importFiles({QUrl::fromLocalFile(illustrationFile)}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    const Uuid assetID = manager->assets.get().first().id;
    ASSERT_TRUE(world.runUntil([&] { return manager->undrawnThumbnails(assetID).has_value(); }))
        << "the thumbnail was not tried";

    // The analysis's own drawing, under the same processor time, too short for the illustration.
    ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("analysis"))));
    const QString countingAnalysis = countingDrawingProcess(world.path(QStringLiteral("analysis")));
    ASSERT_FALSE(countingAnalysis.isEmpty());
    seam.emplace(countingAnalysis, DrawingProcess::Limits{processorLimit, DrawingProcess::limits.wallClock});
    manager->resumeVisionQueue();
    ASSERT_TRUE(world.runUntil([&] { return stored(assetID)->analysisFailure && queueIsIdle(); }))
        << "the analysis did not fail";
    const AnalysisFailure failure = *stored(assetID)->analysisFailure;
    EXPECT_TRUE(failure.reason.contains(
        QStringLiteral("stopped at its limit of %1 s of processor time").arg(processorLimit.count())))
        << failure.reason.toStdString();
    EXPECT_FALSE(failure.reason.contains(world.path(QStringLiteral("Shots"))))
        << "named by its place in the library: " << failure.reason.toStdString();
    EXPECT_EQ(failure.cause, AnalysisFailure::Cause::file);
    EXPECT_EQ(chatRequests(), 0);
    EXPECT_EQ(drawingRuns(countingAnalysis), 1);
    // Kept in its row too, written after the list.
    EXPECT_TRUE(world.runUntil([&] {
        const Result<AssetList> inDatabase = world.drive(database.fetchAllAssets());
        return inDatabase && inDatabase->size() == 1 && inDatabase->first().analysisFailure == failure;
    }));

    // The next open draws the thumbnail, under the drawing process's own limits.
    ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("open"))));
    const QString countingOpen = countingDrawingProcess(world.path(QStringLiteral("open")));
    ASSERT_FALSE(countingOpen.isEmpty());
    seam.emplace(countingOpen);
    world.drive(manager->closeLibrary());
    ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    ASSERT_TRUE(world.runUntil([&] {
        return !stored(assetID)->aiCaption.value_or(QString()).isEmpty() && queueIsIdle();
    })) << "the analysis was not queued again once the thumbnail was drawn";
    EXPECT_EQ(manager->undrawnThumbnails(assetID), std::nullopt);
    EXPECT_EQ(stored(assetID)->analysisFailure, std::nullopt);
    EXPECT_EQ(drawingRuns(countingOpen), 1) << "drawn again for the analysis";
    EXPECT_EQ(chatRequests(), 1);
}

// A designer's long note, and a pasted brief as a search query, are embedded: the server takes inputs up
// to its context in one piece (its default micro-batch of 512 tokens refused them with a 500), and what is
// longer is cut to that context.
TEST_F(VisionAnalysisEndToEndTest, a_long_note_and_a_long_query_are_embedded_within_the_models_context) {
    ImportOptions options;
    options.notes = QStringLiteral("Brief for the checkout redesign. ").repeated(800); // 4,000 words
    const Asset asset = importScreenshot(QStringLiteral("checkout"), options);
    ConsoleCapture console;
    ASSERT_TRUE(stored(asset.id)->embedding.has_value()) << console.lines().join('\n').toStdString();
    EXPECT_EQ(stored(asset.id)->embedding->size(), 768 * 4);

    // Words no text of the asset holds: only the meaning can find it.
    const QList<Asset> found =
        world.drive(manager->semanticSearch(QStringLiteral("lorem ").repeated(3000), 50));
    EXPECT_TRUE(console.lines().filter(QStringLiteral("Text embedding search failed")).isEmpty())
        << console.lines().join('\n').toStdString();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, asset.id);
}

struct FailedEmbeddingCase {
    const char *name;
    const char *behaviour;
    const char *reason;
};

class VisionAnalysisFailedEmbeddingTest : public VisionAnalysisEndToEndTest,
                                          public ::testing::WithParamInterface<FailedEmbeddingCase> {};

// The vector of the asset's former text would keep answering searches as if it were current, and the
// settings would count the asset as embedded: it goes, and the settings say why.
TEST_P(VisionAnalysisFailedEmbeddingTest, a_failed_embedding_removes_the_former_vector_and_says_why) {
    const Asset asset = importScreenshot(QStringLiteral("checkout"));
    ASSERT_TRUE(stored(asset.id)->embedding.has_value());
    world.drive(embeddings.stopServer());
    world.setBehaviour(QString::fromLatin1(GetParam().behaviour)); // the next embedding server's

    ASSERT_TRUE(world.drive(manager->regenerateAITags({asset.id})));
    ASSERT_TRUE(waitForQueue());
    const QString failure =
        QStringLiteral("Embedding failed for checkout: ") + QString::fromUtf8(GetParam().reason);
    ASSERT_TRUE(world.runUntil([&] { return manager->lastEmbeddingFailure.get() == failure; }))
        << manager->lastEmbeddingFailure.get().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(stored(asset.id)->embedding.has_value());
    EXPECT_EQ(world.drive(embeddings.cachedEmbeddingCount()), 0);
    const Result<QList<std::pair<Uuid, QByteArray>>> inDatabase = world.drive(database.fetchEmbeddings());
    ASSERT_TRUE(inDatabase);
    EXPECT_TRUE(inDatabase->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VisionAnalysisFailedEmbeddingTest,
    ::testing::Values(FailedEmbeddingCase{"server_error", "embedding-503",
                                          "Embedding failed: HTTP 503: busy"},
                      FailedEmbeddingCase{"model_of_another_dimension", "dimension=384",
                                          "Invalid embedding response: the model gave 384 values where its "
                                          "dimension is 768"}),
    [](const ::testing::TestParamInfo<FailedEmbeddingCase> &info) { return std::string(info.param.name); });

// Vectors of another length, left by a model of another dimension, can never match a query: at the next
// open they are named and removed, so that the assets count as not embedded and are embedded again.
TEST_F(VisionAnalysisEndToEndTest, stored_vectors_of_another_length_are_removed_at_open_and_said) {
    const auto withVector = [](const QString &name, int length) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = name;
        asset.aiCaption = QStringLiteral("A checkout screen");
        asset.dateAdded = asset.dateModified = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
        asset.aiProcessedAt = asset.dateAdded;
        asset.embedding = QByteArray(length * 4, '\0');
        return asset;
    };
    const Asset current = withVector(QStringLiteral("current"), 768);
    const Asset former = withVector(QStringLiteral("former"), 384);
    for (const Asset &asset : {current, former}) {
        const VoidResult inserted = world.drive(database.insertAsset(asset));
        ASSERT_TRUE(inserted) << inserted.error().toStdString();
    }
    world.drive(manager->closeLibrary());

    ConsoleCapture console;
    ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    ASSERT_TRUE(world.runUntil([&] { return !stored(former.id)->embedding.has_value(); }))
        << console.lines().join('\n').toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral(
        "⚠️ 1 stored text embeddings have another length than the model's vectors: removed, to be "
        "generated again")));
    EXPECT_TRUE(stored(current.id)->embedding.has_value());
    EXPECT_EQ(world.drive(embeddings.cachedEmbeddingCount()), 1);
    ASSERT_TRUE(world.runUntil([&] {
        const Result<QList<std::pair<Uuid, QByteArray>>> inDatabase = world.drive(database.fetchEmbeddings());
        return inDatabase && inDatabase->size() == 1 && inDatabase->first().first == current.id;
    }));
}

// A request the server refuses (an image it cannot decode, a prompt beyond its context) is answered with
// 400 and the reason: the asset fails once with that reason, since no retry could succeed.
TEST_F(VisionAnalysisEndToEndTest, a_request_the_server_refuses_fails_once_with_the_servers_reason) {
    world.setBehaviour(QStringLiteral("chat-status=400"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    const QString file = world.path(QStringLiteral("icon.png"));
    QImage icon(150, 150, QImage::Format_RGB32);
    icon.fill(Qt::darkGreen);
    ASSERT_TRUE(icon.save(file, "PNG"));
    QObject observer;
    const QStringList &failures = watchFailures(observer);
    world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
    ASSERT_TRUE(world.runUntil([&] { return !failures.isEmpty() && queueIsIdle(); }));
    EXPECT_EQ(failures, QStringList{QStringLiteral("Analysis failed: HTTP 400: refused")});
    EXPECT_EQ(chatRequests(), 1);
}

// The report the user sends holds what the console told as a failure, in the order told: the analysis the
// server refused, and the crash of the server that was asked next.
TEST_F(VisionAnalysisEndToEndTest, the_diagnostics_report_holds_the_failures_the_console_told) {
    FileLogger logger(world.path(QStringLiteral("Logs")), world.clock());
    ConsoleFailureLog failureLog(logger);
    world.setBehaviour(QStringLiteral("chat-status=400"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    QObject observer;
    const QStringList &failures = watchFailures(observer);
    world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}));
    ASSERT_TRUE(world.runUntil([&] { return !failures.isEmpty() && queueIsIdle(); }));
    // Told on a thread of the pool too, as the services' actors tell theirs.
    QThreadPool::globalInstance()->start(
        [] { Console::print(QStringLiteral("❌ llama-server exited unexpectedly: signal 9")); });
    QThreadPool::globalInstance()->waitForDone();
    Console::print(QStringLiteral("✅ Processing queue completed")); // no failure, not kept
    QCoreApplication::processEvents();

    const QString report =
        DiagnosticsReport::build({SystemInfo::current(), logger.logPath(), logger.previousLogPath(),
                                  world.path(QStringLiteral("Crashes")), QStringLiteral("Tarvel")},
                                 world.clock());
    const QStringList lines = report.split(u'\n');
    // The line of the log with this level and text, by its place in the report.
    const auto lineOf = [&lines](const QString &level, const QString &text) {
        for (qsizetype index = 0; index < lines.size(); ++index)
            if (lines[index].startsWith(u'[' + level + QStringLiteral("] ")) &&
                lines[index].endsWith(QStringLiteral("[console] ") + text))
                return index;
        return qsizetype(-1);
    };
    const qsizetype refused = lineOf(
        QStringLiteral("WARN"),
        QStringLiteral("⚠️ Vision: Failed to analyze screen: Analysis failed: HTTP 400: refused"));
    const qsizetype crashed =
        lineOf(QStringLiteral("ERROR"), QStringLiteral("❌ llama-server exited unexpectedly: signal 9"));
    EXPECT_GE(refused, 0) << report.toStdString();
    EXPECT_GT(crashed, refused) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Processing queue completed")));
}

// A server error (an answer of 5xx, whatever its reason says) may pass: the analysis is tried again, four
// times, before it fails with the server's reason.
TEST_F(VisionAnalysisEndToEndTest, a_server_error_is_tried_again_until_the_tries_run_out) {
    world.setBehaviour(QStringLiteral("chat-status=503"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    QObject observer;
    const QStringList &failures = watchFailures(observer);
    world.drive(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}));
    ASSERT_TRUE(world.runUntil([&] { return !failures.isEmpty() && queueIsIdle(); }));
    EXPECT_EQ(failures, QStringList{QStringLiteral("Analysis failed: HTTP 503: refused")});
    EXPECT_EQ(chatRequests(), 5);
}

// Files that give the model no picture, as a new user's library held them. Each fails once with its reason,
// which the asset keeps over a relaunch; the library, opened again with its untagged assets analysed at
// open, does not queue them again (they were queued, and failed, at every open) until the file changes.
struct UnreadableFile {
    const char *name;
    QByteArray bytes;
    const char *reason;
};

class VisionAnalysisUnreadableFileTest : public VisionAnalysisEndToEndTest,
                                         public ::testing::WithParamInterface<UnreadableFile> {};

TEST_P(VisionAnalysisUnreadableFileTest,
       a_file_that_gives_no_picture_keeps_its_reason_and_waits_for_a_change) {
    // The import refuses a file that gives no picture: the library holds it as a picture imported before
    // and written over since, analysed when the library opens.
    const QString name = QString::fromLatin1(GetParam().name);
    const QString file = world.path(name);
    const QByteArray format = QFileInfo(name).suffix().toLatin1();
    ASSERT_TRUE(writeBytes(file, encoded(flatImage({640, 400}, Qt::darkGreen), format)));
    LibrarySettings noAnalysisOnImport = manager->librarySettings.get();
    noAnalysisOnImport.autoProcessOnImport = false;
    ASSERT_TRUE(manager->updateLibrarySettings(noAnalysisOnImport));
    world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
    ASSERT_EQ(manager->assets.get().size(), 1);
    const Uuid assetID = manager->assets.get().first().id;
    ASSERT_TRUE(writeBytes(manager->assetFileURL(*stored(assetID))->toLocalFile(), GetParam().bytes));
    manager->setAutoProcessUntaggedOnLibraryOpen(true);
    QObject observer;
    const QStringList &failures = watchFailures(observer);
    world.drive(manager->closeLibrary());
    ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    // Until the analysis ends either way: a file analysed as if it held a picture gets no failure at all.
    ASSERT_TRUE(world.runUntil(
        [&] { return (!failures.isEmpty() || stored(assetID)->aiCaption.has_value()) && queueIsIdle(); }));
    const QString reason = QString::fromUtf8(GetParam().reason);
    EXPECT_EQ(failures, QStringList{reason});
    ConsoleCapture console;

    for (int open = 1; open <= 2; ++open) {
        world.drive(manager->closeLibrary());
        ASSERT_TRUE(world.drive(manager->openLibrary(library)));
        ASSERT_TRUE(waitForQueue());
        ASSERT_TRUE(stored(assetID));
        ASSERT_TRUE(stored(assetID)->analysisFailure) << "the reason went with the close";
        EXPECT_EQ(stored(assetID)->analysisFailure->reason, reason);
        EXPECT_EQ(stored(assetID)->analysisFailure->cause, AnalysisFailure::Cause::file);
    }
    EXPECT_EQ(console.lines().filter(QStringLiteral("🤖 Vision: Analyzing")), QStringList())
        << "queued again at open";

    // The file mended (a picture written over it): the next open analyses it.
    const QString libraryFile = manager->assetFileURL(*stored(assetID))->toLocalFile();
    ASSERT_TRUE(writeBytes(libraryFile, encoded(flatImage({640, 400}, Qt::darkGreen), "png")));
    world.drive(manager->closeLibrary());
    ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    ASSERT_TRUE(world.runUntil([&] { return !stored(assetID)->aiCaption.value_or(QString()).isEmpty(); }))
        << "the changed file was not analysed";
    EXPECT_EQ(stored(assetID)->analysisFailure, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VisionAnalysisUnreadableFileTest,
    ::testing::Values(
        UnreadableFile{"notes.png", "not a picture, only words",
                       "Analysis failed: “notes.png” is not an image; the vision model reads images only"},
        UnreadableFile{"empty.jpg", QByteArray(),
                       "Analysis failed: “empty.jpg” is not an image; the vision model reads images only"},
        UnreadableFile{"cut.png", pngCutInItsImageData(busyImage({640, 400})),
                       "Analysis failed: “cut.png” is damaged or cut short; its picture cannot be read"}),
    [](const ::testing::TestParamInfo<UnreadableFile> &info) {
        return QString::fromLatin1(info.param.name).replace(u'.', u'_').toStdString();
    });

// A capture is brought back to the queue for a minute while it lacks a caption, but a refusal would only
// come again: the capture is analysed once, and its watchdog ends at its next check.
TEST_F(VisionAnalysisEndToEndTest, a_capture_the_server_refuses_is_not_analysed_again_by_its_watchdog) {
    world.setBehaviour(QStringLiteral("chat-status=400"));
    ASSERT_NO_FATAL_FAILURE(restartVisionServer());
    WebCapturePayload capture;
    capture.captureID = QStringLiteral("refused-1");
    capture.captureType = WebCaptureType::visibleScreenshot;
    capture.blobBase64 = QString::fromLatin1(encoded(flatImage({640, 400}, Qt::darkGreen), "png").toBase64());
    capture.capturedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15), Qt::UTC);

    const CaptureImportResult imported = world.drive(manager->importCapturePayload(capture));
    ASSERT_TRUE(imported.ok()) << imported.errorMessage().toStdString();
    const Uuid assetID = imported.asset().id;
    ASSERT_TRUE(world.runUntil(
        [&] {
            return !manager->visionQueue().captureProcessingWatchdogs().get().contains(assetID) &&
                   queueIsIdle();
        },
        std::chrono::milliseconds(200)))
        << "the capture's watchdog did not end";

    EXPECT_EQ(chatRequests(), 1);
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
    ASSERT_TRUE(world.runUntil([this] { return chatRequests() > 0; })) << "the analysis sent no request";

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
