/*
 * Tests the embedding model controller on its own, without widgets, over the real embedding
 * service and the loopback hub. Each test prepares files and defaults first, then calls
 * makeController(), which returns once the controller has heard from the service. From there the
 * tests call the controller, run the event loop until its state changes, and compare that state
 * with the stored choice, the sounds played and the console lines.
 */
#include "screens/settings/aisettingsfixture.h"
#include "screens/settings/embeddingmodelcontroller.h"

#include "platform/consolecapture.h"
#include "services/embeddingmodel.h"
#include "support/qtprinters.h"

#include <QProcess>

using namespace tarvel;

namespace {

const QString gemma = QStringLiteral("embeddinggemma-300m");
// The tests read and write the choice under this key directly, so they see what is stored and not
// just what the controller reports.
const QString choiceKey = QStringLiteral("textEmbedding.selectedModelId");

class EmbeddingModelControllerTest : public test::AISettingsTest {
protected:
    std::unique_ptr<EmbeddingModelController> makeController() {
        auto controller = std::make_unique<EmbeddingModelController>(
            EmbeddingModelController::Dependencies{*embedding, sounds});
        bool loaded = false;
        // Connected before load(), so that the signal cannot be missed however early it comes.
        const QMetaObject::Connection watch =
            QObject::connect(controller.get(), &EmbeddingModelController::serviceStateLoaded, [&loaded] { loaded = true; });
        controller->load();
        EXPECT_TRUE(settleUntil([&] { return loaded; }));
        QObject::disconnect(watch); // `loaded` goes with this call; later loads must not reach it
        return controller;
    }
    std::optional<QString> storedChoice() { return world.defaults().string(choiceKey); }
};

struct AppearCase {
    const char *name;
    bool downloaded;
    // May name a model that is not on disk, which is how a stale choice is set up.
    const char *storedBefore; // nullptr: none
    const char *storedAfter;
};

class EmbeddingChoiceOnAppearTest : public EmbeddingModelControllerTest,
                                    public ::testing::WithParamInterface<AppearCase> {};

TEST_P(EmbeddingChoiceOnAppearTest, appearing_keeps_the_choice_on_a_downloaded_model) {
    const AppearCase &row = GetParam();
    if (row.downloaded)
        world.placeEmbeddingModel();
    // Stored before the controller is made, since correcting the choice is part of its first load.
    if (row.storedBefore)
        world.defaults().set(choiceKey, QString::fromUtf8(row.storedBefore));
    const auto controller = makeController();
    EXPECT_EQ(storedChoice(), row.storedAfter ? std::optional(QString::fromUtf8(row.storedAfter)) : std::nullopt);
    EXPECT_EQ(controller->state().downloadedModels.contains(gemma), row.downloaded);
}

// The choice ends on the downloaded model or on none: "gone-model" gives way to the model on disk,
// and with nothing downloaded even a valid name is removed.
INSTANTIATE_TEST_SUITE_P(
    Choices, EmbeddingChoiceOnAppearTest,
    ::testing::Values(AppearCase{"downloaded_no_choice", true, nullptr, "embeddinggemma-300m"},
                      AppearCase{"stale_choice_nothing_downloaded", false, "embeddinggemma-300m", nullptr},
                      AppearCase{"stale_choice_replaced", true, "gone-model", "embeddinggemma-300m"},
                      AppearCase{"nothing", false, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmbeddingModelControllerTest, download_progress_cancel_then_download_and_delete) {
    serveEmbeddingModel(/*stall*/ true);
    const auto controller = makeController();
    ConsoleCapture console;
    controller->downloadModel(gemma);
    EXPECT_EQ(controller->state().downloadingModelId, gemma);
    // The controller shows the download at once, the service only later. The second request is
    // sent when both know of the first.
    ASSERT_TRUE(settleUntil([&] { return world.drive(embedding->downloadingModelId()) == gemma; }));
    controller->downloadModel(gemma);
    EXPECT_TRUE(console.contains(QStringLiteral("ℹ️ Ignoring duplicate embedding download request while ") + gemma +
                                 QStringLiteral(" is downloading")));
    controller->cancelDownload();
    ASSERT_TRUE(settleUntil([&] {
        return console.contains(QStringLiteral("🛑 Embedding model download cancelled by user: ") + gemma);
    }));
    // A cancel leaves no trace: no error, no progress and no downloaded model.
    EXPECT_EQ(controller->state(), EmbeddingModelState{});

    serveEmbeddingModel();
    double progressSeen = 0;
    QObject::connect(controller.get(), &EmbeddingModelController::changed, controller.get(), [&] {
        // Keeps the highest progress seen while the download runs; reading it afterwards could
        // miss it, as the state may be reset at the end.
        if (controller->state().downloadingModelId)
            progressSeen = qMax(progressSeen, controller->state().downloadProgress);
    });
    controller->downloadModel(gemma);
    ASSERT_TRUE(settleUntil([&] { return !controller->state().downloadingModelId; }));
    EXPECT_GT(progressSeen, 0);
    EXPECT_EQ(controller->state().downloadedModels, QSet<QString>{gemma});
    EXPECT_EQ(storedChoice(), gemma);
    // One sound in all: the cancelled download before this one played nothing.
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete});
    EXPECT_FALSE(world.drive(embedding->isServerRunning())); // the tab never starts the embedding server

    controller->deleteModel(gemma);
    ASSERT_TRUE(settleUntil([&] { return controller->state().downloadedModels.isEmpty(); }));
    EXPECT_EQ(storedChoice(), std::nullopt);
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
}

TEST_F(EmbeddingModelControllerTest, a_failed_download_shows_its_error_without_a_console_line) {
    // The hub was given no files in this test, so the download ends in a 404.
    const auto controller = makeController();
    ConsoleCapture console;
    controller->downloadModel(gemma);
    ASSERT_TRUE(settleUntil([&] { return controller->state().errorMessage.has_value(); }));
    EXPECT_EQ(controller->state().errorMessage, QStringLiteral("Download failed: HTTP 404"));
    EXPECT_EQ(controller->state().downloadingModelId, std::nullopt);
    EXPECT_TRUE(console.lines().filter(QStringLiteral("Download failed")).isEmpty());
    controller->setErrorMessage(std::nullopt);
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
}

TEST_F(EmbeddingModelControllerTest, a_failed_delete_keeps_the_model_listed_and_says_why) {
    world.placeEmbeddingModel();
    const QString folder = embedding->modelsDirectory() + "/" + gemma;
    // The immutable flag keeps the folder from being deleted. Setting it needs rights and a file
    // system that support it, so the test is skipped where the command fails.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        GTEST_SKIP() << "chattr cannot pin a folder here";
    const auto controller = makeController();
    ConsoleCapture console;
    controller->deleteModel(gemma);
    // The result is kept and checked only after the flag is cleared: a fatal assertion before that
    // would leave a folder that cannot be removed.
    const bool ended = settleUntil([&] { return controller->state().errorMessage.has_value(); });
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    ASSERT_TRUE(ended);
    EXPECT_TRUE(controller->state().errorMessage->startsWith(QStringLiteral("Delete failed: ")));
    EXPECT_EQ(controller->state().downloadedModels, QSet<QString>{gemma});
    // Exactly one line: unlike a failed download, a failed delete is also reported on the console.
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Embedding model delete failed: ")).size(), 1);
}

} // namespace
