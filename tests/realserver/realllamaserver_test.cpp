// The application's inference services against the real llama-server and its tiny models, from the kit that
// TARVEL_LLAMA_SERVER_KIT names (scripts/test sets it when ../shared/llama-server-kit is there): the vision
// server starts and answers its health check, an imported screenshot is analysed, embedded and found by a
// semantic search, the prompt playground answers, and a quit with a request in flight leaves no server
// behind. Without the kit every test is skipped, and CTest counts the program as skipped.
#include "design/tarvelbutton.h"
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "screens/playground/promptplaygroundview.h"
#include "services/inferenceshutdown.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

const QString smallModel = QStringLiteral("qwen3-vl-2b-q4");  // answers nonsense, which the server refuses
const QString mediumModel = QStringLiteral("qwen3-vl-4b-q4"); // answers one valid analysis
constexpr qsizetype embeddingDimension = 768;

// Runs a program of the kit to its end; its output when it failed.
std::optional<QString> runKitProgram(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll()) +
               process.errorString();
    return std::nullopt;
}

class RealLlamaServerTest : public ::testing::Test {
protected:
    // The kit's models are made once for the whole program: they take seconds and 230 MB.
    static void SetUpTestSuite() {
        kit = qEnvironmentVariable("TARVEL_LLAMA_SERVER_KIT");
        if (kit.isEmpty())
            return;
        // OpenMP's spinning threads make the tiny models crawl on a busy machine; the servers inherit this.
        qputenv("OMP_WAIT_POLICY", "PASSIVE");
        models = std::make_unique<QTemporaryDir>();
        modelsFailure = runKitProgram(QStringLiteral("/usr/bin/python3"),
                                      {kit + QStringLiteral("/make_models.py"), models->path()});
    }
    static void TearDownTestSuite() { models.reset(); }

    void SetUp() override {
        if (kit.isEmpty())
            GTEST_SKIP()
                << "SKIPPED: no llama-server kit (TARVEL_LLAMA_SERVER_KIT is not set; scripts/test sets it "
                   "when ../shared/llama-server-kit exists)";
        ASSERT_FALSE(modelsFailure) << modelsFailure->toStdString();
        const std::optional<QString> placed = runKitProgram(kit + QStringLiteral("/place-models.sh"),
                                                            {environment.applicationSupport, models->path()});
        ASSERT_FALSE(placed) << placed->toStdString();
    }

    void TearDown() override {
        if (manager)
            blockingWait(manager->closeLibrary(), 30s);
        if (vision)
            blockingWait(vision->stopServer(), 30s);
        if (embeddings)
            blockingWait(embeddings->stopServer(), 30s);
    }

    // The services as the application wires them, over the real servers with `visionModel` selected, and a
    // library opened by the manager (which starts the vision server in the background).
    void openLibrary(const QString &visionModel) {
        world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), visionModel);
        vision = std::make_unique<LlamaCppService>(environment);
        embeddings = std::make_unique<TextEmbeddingService>(environment);
        visionInference = std::make_unique<LlamaCppVisionInference>(*vision);
        embeddingSearch = std::make_unique<TextEmbeddingSearch>(*embeddings);
        store = std::make_unique<LibraryStore>(LibraryStore::Folders{world.path(QStringLiteral("support")),
                                                                     world.path(QStringLiteral("legacy"))},
                                               SystemClock::instance());
        const Result<Library> library = store->createLibrary(
            QStringLiteral("Shots"), folderURL(world.path(QStringLiteral("Shots"))), LibraryColor::blue);
        ASSERT_TRUE(library) << library.error().toStdString();
        LibraryServices services;
        services.visionServer = vision.get();
        services.textEmbedding = embeddings.get();
        services.visionInference = visionInference.get();
        services.embeddingSearch = embeddingSearch.get();
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{SystemClock::instance(), notifications, database, *store, services});
        const VoidResult opened = blockingWait(manager->openLibrary(*library), 60s);
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }

    // A screenshot-sized picture, as a PNG file.
    QString screenshot() const {
        const QString file = world.path(QStringLiteral("screen.png"));
        EXPECT_TRUE(writeBytes(file, encoded(busyImage(QSize(1280, 800)), "PNG")));
        return file;
    }

    void importScreenshot() {
        blockingWait(manager->importFiles({QUrl::fromLocalFile(screenshot())}, ImportOptions{}), 60s);
        ASSERT_EQ(manager->assets.get().size(), 1);
    }

    int slotLaunches() const {
        const QStringList lines =
            blockingWait(vision->recentServerLogLines(LlamaCppService::recentServerLogLimit));
        return int(lines.filter(QStringLiteral("launch_slot_")).size());
    }

    static inline QString kit;
    static inline std::unique_ptr<QTemporaryDir> models;
    static inline std::optional<QString> modelsFailure;

    InferenceTestEnvironment world;
    // The real servers run in real time: the system clock, the kit's server, free loopback ports.
    InferenceEnvironment environment = [this] {
        InferenceEnvironment real = world.environment();
        real.clock = &SystemClock::instance();
        real.serverBinary = kit + QStringLiteral("/bin/llama-server");
        return real;
    }();
    NotificationCenter notifications;
    DatabaseManager database;
    std::unique_ptr<LlamaCppService> vision;
    std::unique_ptr<TextEmbeddingService> embeddings;
    std::unique_ptr<LlamaCppVisionInference> visionInference;
    std::unique_ptr<TextEmbeddingSearch> embeddingSearch;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
};

TEST_F(RealLlamaServerTest, an_imported_screenshot_is_analysed_embedded_and_found) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(mediumModel));
    const VoidResult started = blockingWait(vision->startServer(), 60s);
    ASSERT_TRUE(started) << started.error().toStdString();
    EXPECT_TRUE(blockingWait(vision->isServerHealthy(5s)));

    ASSERT_NO_FATAL_FAILURE(importScreenshot());
    ASSERT_TRUE(waitUntil(
        [this] {
            return manager->assets.get().first().embedding.has_value() &&
                   manager->visionQueue().queueTotalAtStart().get() == 0;
        },
        90s))
        << "the analysis and the embedding were not stored";

    // As the database holds it: what the rigged model answered, and a vector of the model's dimension.
    const Result<AssetList> rows = blockingWait(database.fetchAllAssets());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1);
    const Asset &asset = rows->first();
    EXPECT_EQ(asset.aiScreenType, QStringLiteral("Dashboard"));
    EXPECT_EQ(asset.aiCaption, QStringLiteral("Tiny rigged model caption about a revenue dashboard"));
    EXPECT_EQ(asset.aiModelId, mediumModel);
    ASSERT_EQ(asset.highLevelTags.size(), 1);
    ASSERT_TRUE(asset.embedding.has_value());
    EXPECT_EQ(asset.embedding->size(), embeddingDimension * qsizetype(sizeof(float)));
    const Result<QList<std::pair<Uuid, QByteArray>>> stored = blockingWait(database.fetchEmbeddings());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (QList<std::pair<Uuid, QByteArray>>{{asset.id, *asset.embedding}}));

    const QList<Asset> found =
        blockingWait(manager->semanticSearch(QStringLiteral("revenue dashboard"), 50), 60s);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, asset.id);
}

// A drawing has no pixels of its own: the analysis draws it into a picture the server can read.
TEST_F(RealLlamaServerTest, an_imported_drawing_is_drawn_for_the_server_and_analysed) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(mediumModel));
    const VoidResult started = blockingWait(vision->startServer(), 60s);
    ASSERT_TRUE(started) << started.error().toStdString();

    const QString drawing = world.path(QStringLiteral("chart.svg"));
    ASSERT_TRUE(writeBytes(drawing, QByteArrayLiteral(
                                        "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='400'>"
                                        "<rect width='640' height='400' fill='#f4f4f4'/>"
                                        "<rect x='40' y='200' width='80' height='160' fill='#3366cc'/>"
                                        "<rect x='160' y='120' width='80' height='240' fill='#cc3366'/></svg>")));
    blockingWait(manager->importFiles({QUrl::fromLocalFile(drawing)}, ImportOptions{}), 60s);
    ASSERT_EQ(manager->assets.get().size(), 1);
    ASSERT_TRUE(waitUntil(
        [this] {
            return manager->assets.get().first().aiCaption.has_value() &&
                   manager->visionQueue().queueTotalAtStart().get() == 0;
        },
        90s))
        << "the drawing's analysis was not stored";
    EXPECT_EQ(*manager->assets.get().first().aiCaption,
              QStringLiteral("Tiny rigged model caption about a revenue dashboard"));
}

// The playground as the application wires it: through the analysis' own way to the vision server.
TEST_F(RealLlamaServerTest, the_prompt_playground_shows_the_models_answer) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(mediumModel));
    PromptPlaygroundView::Services services;
    services.subject = [this] {
        return std::optional(PromptPlaygroundView::Subject{QStringLiteral("Screen"), screenshot()});
    };
    services.runPrompt = [this](QString prompt, QString filePath) {
        return visionInference->runPrompt(std::move(prompt), QUrl::fromLocalFile(filePath));
    };
    services.initialPrompt = LlamaCppService::analysisPrompt();
    PromptPlaygroundView view(std::move(services), [] {});
    view.resize(PromptPlaygroundView::screenSize);
    view.show();
    bool finished = false;
    QObject::connect(&view, &PromptPlaygroundView::runFinished, &view, [&finished] { finished = true; });
    QTest::mouseClick(view.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&finished] { return finished; }, 90s)) << "the run did not end";

    EXPECT_TRUE(view.errorText().isEmpty()) << view.errorText().toStdString();
    EXPECT_TRUE(view.answer().contains(QStringLiteral("\"screen_type\":\"Dashboard\"")))
        << view.answer().toStdString();
}

// The real server ignores a terminate request while it generates; the quit kills it, cancels the analysis
// waiting for it without calling that a failure, and leaves no child process.
TEST_F(RealLlamaServerTest, a_quit_with_an_analysis_in_flight_leaves_no_server_behind) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(smallModel));
    const VoidResult started = blockingWait(vision->startServer(), 60s);
    ASSERT_TRUE(started) << started.error().toStdString();
    const VoidResult embeddingStarted = blockingWait(embeddings->startServer(), 60s);
    ASSERT_TRUE(embeddingStarted) << embeddingStarted.error().toStdString();
    const qint64 visionPid = pidOf(blockingWait(vision->serverStateSummary()));
    ASSERT_GT(visionPid, 0);

    // Requests of another client hold the server's one slot, each for a second or so of nonsense, so that
    // the analysis waits behind them.
    QNetworkAccessManager otherClient;
    otherClient.setProxy(QNetworkProxy::NoProxy);
    const QByteArray busyBody =
        QJsonDocument(LlamaCppService::makeAnalysisRequestBody(
                          LlamaCppService::analysisPrompt(),
                          QString::fromLatin1(encoded(busyImage(QSize(640, 400)), "JPEG").toBase64()),
                          QStringLiteral("image/jpeg")))
            .toJson(QJsonDocument::Compact);
    QNetworkRequest busyRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(vision->serverPort())));
    busyRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (int request = 0; request < 5; ++request)
        otherClient.post(busyRequest, busyBody);
    ASSERT_TRUE(waitUntil([this] { return slotLaunches() >= 1; }, 60s)) << "the server took no request";

    ConsoleCapture console;
    ASSERT_NO_FATAL_FAILURE(importScreenshot());
    ASSERT_TRUE(waitUntil(
        [&console] { return console.contains(QStringLiteral("   Using /v1/chat/completions endpoint")); },
        60s))
        << "the analysis sent no request";

    stopInferenceServers(*vision, *embeddings, 20s);

    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Server didn't stop gracefully, force killing...")))
        << "the server, busy generating, ignored its terminate request";
    EXPECT_TRUE(waitUntil([] { return childProcesses().isEmpty(); }))
        << "left: " << childProcesses().join(' ').toStdString();
    EXPECT_FALSE(processRuns(visionPid));
    // The queue hears of the cancellation when the analysis returns.
    ASSERT_TRUE(
        waitUntil([this] { return !manager->visionQueue().currentlyProcessingAssetID().get().has_value(); }));
    expectAnalysisStoppedByQuit(console, manager->visionQueue(), QStringLiteral("screen"));
}

} // namespace
} // namespace tarvel::test
