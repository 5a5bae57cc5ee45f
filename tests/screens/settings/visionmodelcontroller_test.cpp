/*
 * Drives the vision model controller through downloads, selection, deletion and server changes,
 * over the fixture's vision service and a hub whose answers the tests set. A test first places or
 * serves model files and stores a selection, then calls makeController(), which loads the state,
 * and only then acts. Work finishes asynchronously, so tests wait with settleUntil() and compare
 * the controller's state with what lies outside it: the stored selection, console lines, sounds,
 * notifications and server launches. A second fixture puts a library's analyses on the same
 * service to show what a model switch does to assets.
 */
#include "screens/settings/aisettingsfixture.h"
#include "screens/settings/visionmodelcontroller.h"

#include "platform/consolecapture.h"
#include "services/llamacppvisioninference.h"
#include "services/visionmodel.h"
#include "settings/settingsnotification.h"
#include "support/qtprinters.h"
#include "support/visionqueuetestseam.h"

#include <QDir>
#include <QImage>
#include <QProcess>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// The id also names the model's folder, which is how the launch checks below tell which model a
// server was started with.
const QString mediumVisionModel = QStringLiteral("qwen3-vl-4b-q4");
// Written before makeController() to give the controller an earlier choice to load, and read back
// to see what it stored.
const QString selectionKey = QStringLiteral("llamaCpp.selectedModelId");

class VisionModelControllerTest : public test::AISettingsTest {
protected:
    VisionModelControllerTest() {
        // Registered before any controller exists, so notifications posted while one loads would
        // be counted too.
        notifications.observe(SettingsNotification::aiModelStateDidChange, &observer,
                                  [this](const Notification &) { ++modelStateChanges; });
    }

    // Returns a controller whose first load has ended. The signal is connected before load() so
    // that an early answer is not missed, and the wait uses EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::unique_ptr<VisionModelController> makeController() {
        auto controller = std::make_unique<VisionModelController>(
            VisionModelController::Dependencies{*vision, *manager, notifications, sounds});
        bool loaded = false;
        const QMetaObject::Connection watch =
            QObject::connect(controller.get(), &VisionModelController::serviceStateLoaded, [&loaded] { loaded = true; });
        controller->load();
        EXPECT_TRUE(settleUntil([&] { return loaded; }));
        QObject::disconnect(watch); // `loaded` goes with this call; later loads must not reach it
        return controller;
    }
    // Puts a model's files where the service looks, as if already downloaded. The id must be one
    // VisionModel::find() knows, since the result is dereferenced unchecked.
    void place(const QString &id) {
        world.placeFiles(vision->modelsDirectory(), id, VisionModel::find(id)->files());
    }
    // Reads the user defaults rather than the controller, so a choice held only in memory does not
    // pass for a stored one.
    std::optional<QString> storedSelection() { return world.defaults().string(selectionKey); }
    // True when no start, stop or restart is under way. It does not mean that the server runs: a
    // failed start ends idle as well, so tests that need a server also check `isServerRunning`.
    bool idle(const VisionModelController &controller) {
        return controller.state().serverTransition == ServerTransition::none;
    }

    QObject observer;
    // A running total for the whole test, never reset: the download test expects 1 after the
    // download and 2 after the delete.
    int modelStateChanges = 0;
};

// The stored choice is the small model, but only the medium one has files. Loading drops the
// choice from the state and the defaults, and does not fall back to the medium model.
TEST_F(VisionModelControllerTest, appearing_forgets_a_selection_whose_files_are_gone) {
    place(mediumVisionModel);
    world.defaults().set(selectionKey, smallVisionModel);
    const auto controller = makeController();
    const VisionModelState &state = controller->state();
    EXPECT_EQ(state.selectedModelId, std::nullopt);
    EXPECT_EQ(storedSelection(), std::nullopt);
    EXPECT_EQ(state.downloadedModels, QSet<QString>{mediumVisionModel});
    EXPECT_TRUE(state.isServerBinaryAvailable);
    EXPECT_FALSE(state.isServerRunning);
    EXPECT_EQ(state.downloadingModelId, std::nullopt);
    // Downloaded but unselected: the status row shows, its button cannot start anything.
    EXPECT_TRUE(state.shouldShowServerStatus());
    EXPECT_EQ(state.serverButtonTitle(), QStringLiteral("Start Server"));
    EXPECT_TRUE(state.isServerButtonDisabled());
}

TEST_F(VisionModelControllerTest, download_progress_cancel_then_download_and_delete) {
    // The stalled transfer stays unfinished, which holds progress between 0 and 1 long enough to
    // try a second download and a cancel.
    serveVisionModel(smallVisionModel, /*stall*/ true);
    const auto controller = makeController();
    ConsoleCapture console;
    controller->downloadModel(smallVisionModel);
    EXPECT_EQ(controller->state().downloadingModelId, smallVisionModel);
    ASSERT_TRUE(settleUntil([&] { return controller->state().downloadProgress > 0; }));
    EXPECT_LT(controller->state().downloadProgress, 1);

    // A second download while one runs is refused by the tab, not the service.
    controller->downloadModel(mediumVisionModel);
    EXPECT_TRUE(console.contains(QStringLiteral("ℹ️ Ignoring duplicate download request while ") +
                                 smallVisionModel + QStringLiteral(" is downloading")));

    controller->cancelDownload();
    // This line marks the end of the cancelled download, while "Cancel requested" only marks the
    // request. Waiting for it keeps the first attempt from running into the next one.
    ASSERT_TRUE(settleUntil([&] {
        return console.contains(QStringLiteral("🛑 Vision model download cancelled by user: ") +
                                smallVisionModel);
    }));
    EXPECT_EQ(controller->state().downloadingModelId, std::nullopt);
    EXPECT_EQ(controller->state().downloadProgress, 0);
    // A cancel is not a failure, so no error line appears.
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
    EXPECT_TRUE(console.contains(QStringLiteral("🛑 Cancel requested for vision model download: ") +
                                 smallVisionModel));
    EXPECT_TRUE(controller->state().downloadedModels.isEmpty());

    // Served in full, the first model downloaded is selected, stored, announced and started.
    serveVisionModel(smallVisionModel);
    controller->downloadModel(smallVisionModel);
    // Both conditions are needed: the controller is also idle while the files are still
    // downloading, before any server start.
    ASSERT_TRUE(settleUntil([&] { return controller->state().isServerRunning && idle(*controller); }));
    EXPECT_EQ(controller->state().downloadedModels, QSet<QString>{smallVisionModel});
    EXPECT_EQ(controller->state().selectedModelId, smallVisionModel);
    EXPECT_EQ(storedSelection(), smallVisionModel);
    // One sound and one notification in all, so the cancelled attempt produced neither.
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete});
    EXPECT_EQ(modelStateChanges, 1);
    EXPECT_EQ(controller->state().serverStatusText(), QStringLiteral("Server running"));

    // Deleting the running, selected model with nothing left stops the server and leaves no choice.
    controller->deleteModel(smallVisionModel);
    // Nothing below waits again, so the stopped server and the cleared selection must already be
    // in the state when the model list becomes empty.
    ASSERT_TRUE(settleUntil([&] { return controller->state().downloadedModels.isEmpty(); }));
    EXPECT_FALSE(controller->state().isServerRunning);
    EXPECT_EQ(controller->state().selectedModelId, std::nullopt);
    EXPECT_EQ(storedSelection(), std::nullopt);
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
    EXPECT_EQ(controller->state().serverTransition, ServerTransition::none);
    EXPECT_EQ(modelStateChanges, 2);
    // Asks about the server itself, not the controller's account of it.
    EXPECT_FALSE(visionServerRuns());
}

TEST_F(VisionModelControllerTest, a_failed_download_shows_its_error_once_prefixed) {
    const auto controller = makeController();
    ConsoleCapture console;
    controller->downloadModel(smallVisionModel); // the hub serves nothing: 404
    ASSERT_TRUE(settleUntil([&] { return controller->state().errorMessage.has_value(); }));
    // The whole text is compared, so a prefix added twice, as in "Download failed: Download
    // failed: HTTP error", would not pass.
    EXPECT_EQ(controller->state().errorMessage, QStringLiteral("Download failed: HTTP error"));
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Download failed: HTTP error")));
    EXPECT_EQ(controller->state().downloadingModelId, std::nullopt);
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_EQ(modelStateChanges, 0);
}

// Covers the overlap of two downloads: the first is cancelled, the second begins, and the end of
// the first must not clear the id of the second. Both stall, so neither completes by itself.
TEST_F(VisionModelControllerTest, a_cancelled_download_ending_late_leaves_the_next_download_alone) {
    serveVisionModel(smallVisionModel, true);
    serveVisionModel(mediumVisionModel, true);
    const auto controller = makeController();
    ConsoleCapture console;
    controller->downloadModel(smallVisionModel);
    // The controller shows the id as soon as it is asked, so the service is queried to be sure
    // that the download has reached it before the cancel.
    ASSERT_TRUE(settleUntil([&] { return world.drive(vision->downloadingModelId()) == smallVisionModel; }));
    controller->cancelDownload();
    // The controller frees its slot on cancel. Without this wait the next request could be refused
    // as a duplicate.
    ASSERT_TRUE(settleUntil([&] { return !controller->state().downloadingModelId; }));
    controller->downloadModel(mediumVisionModel);
    ASSERT_TRUE(settleUntil([&] {
        return console.contains(QStringLiteral("🛑 Vision model download cancelled by user: ") +
                                smallVisionModel);
    }));
    EXPECT_EQ(controller->state().downloadingModelId, mediumVisionModel);
    // Ends the stalled second download too, so that none is still running when the fixture goes
    // away.
    controller->cancelDownload();
    ASSERT_TRUE(settleUntil([&] {
        return console.contains(QStringLiteral("🛑 Vision model download cancelled by user: ") +
                                mediumVisionModel);
    }));
}

// The download belongs to the service, not to the controller that asked for it. A second
// controller learns of it by loading, but is not told when it ends.
TEST_F(VisionModelControllerTest, a_download_outlives_its_tab_and_the_next_tab_finds_it) {
    serveVisionModel(smallVisionModel, true);
    auto first = makeController();
    first->downloadModel(smallVisionModel);
    ASSERT_TRUE(settleUntil([&] { return world.drive(vision->downloadingModelId()) == smallVisionModel; }));
    first.reset(); // the panel closes; the service goes on

    const auto second = makeController();
    EXPECT_EQ(second->state().downloadingModelId, smallVisionModel);
    // Cancelled at the service, past the second controller, so that controller has no part in the
    // ending.
    world.drive(vision->cancelDownload());
    ASSERT_TRUE(settleUntil([&] { return !world.drive(vision->downloadingModelId()); }));
    // The ending download belonged to the closed tab: it touches nothing there or here.
    EXPECT_EQ(second->state().downloadingModelId, smallVisionModel);
    // Only a new load asks the service again and drops the stale id.
    second->load();
    ASSERT_TRUE(settleUntil([&] { return !second->state().downloadingModelId; }));
}

TEST_F(VisionModelControllerTest, server_start_failure_shows_the_status_and_the_error_line) {
    const auto controller = makeController();
    std::optional<VisionModelState> first; // the service may answer before the call returns
    // Keeps the first state announced. The "starting" phase may be over by the time startServer()
    // returns, so reading the state afterwards could miss it.
    QObject::connect(controller.get(), &VisionModelController::changed, controller.get(), [&] {
        if (!first)
            first = controller->state();
    });
    controller->startServer(); // no model downloaded
    // Checked without waiting: the first change has to be announced inside startServer().
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->serverTransition, ServerTransition::starting);
    EXPECT_EQ(first->serverStatusText(), QStringLiteral("Starting server..."));
    EXPECT_EQ(first->serverButtonTitle(), QStringLiteral("Starting..."));
    EXPECT_EQ(first->serverStatusTone(), ServerStatusTone::busy);
    ASSERT_TRUE(settleUntil([&] { return idle(*controller); }));
    const VisionModelState &state = controller->state();
    // One reason appears in three forms: bare in `serverStatusError`, after "Server error: " in
    // the status text, and after "Failed to start server: " in the error line.
    EXPECT_EQ(state.serverStatusError, QStringLiteral("No vision model is downloaded"));
    EXPECT_EQ(state.serverStatusText(), QStringLiteral("Server error: No vision model is downloaded"));
    EXPECT_EQ(state.serverStatusTone(), ServerStatusTone::error);
    EXPECT_EQ(state.errorMessage, QStringLiteral("Failed to start server: No vision model is downloaded"));
    EXPECT_FALSE(state.isServerRunning);

    // Dismissing the line clears it alone; the status keeps the error.
    controller->setErrorMessage(std::nullopt);
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
    EXPECT_TRUE(controller->state().serverStatusError.has_value());
}

TEST_F(VisionModelControllerTest, start_then_stop_during_a_queue_run_stops_the_run_and_its_auto_queue) {
    // An ASSERT inside the helper leaves only the helper, so this wrapper is what stops the test
    // when the library does not open.
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Shots"), LibraryColor::blue));
    place(smallVisionModel);
    world.defaults().set(selectionKey, smallVisionModel);
    const auto controller = makeController();
    EXPECT_FALSE(controller->state().isServerButtonDisabled());
    // The same call starts a stopped server and, further down, stops a running one.
    controller->toggleServer();
    ASSERT_TRUE(settleUntil([&] { return idle(*controller); }));
    ASSERT_TRUE(controller->state().isServerRunning);
    EXPECT_EQ(controller->state().serverButtonTitle(), QStringLiteral("Stop Server"));
    EXPECT_EQ(controller->state().serverStatusTone(), ServerStatusTone::running);

    // Gives the queue a run without real analyses. Otherwise its total could be 0 from the start,
    // and the check after the stop would prove nothing.
    VisionQueueTestSeam::setRun(manager->visionQueue(), 12);
    controller->toggleServer();
    // Read straight after the call: the button changes and locks before the stop has finished.
    EXPECT_EQ(controller->state().serverButtonTitle(), QStringLiteral("Stopping..."));
    EXPECT_TRUE(controller->state().isServerButtonDisabled());
    ASSERT_TRUE(settleUntil([&] { return idle(*controller); }));
    EXPECT_FALSE(controller->state().isServerRunning);
    EXPECT_FALSE(visionServerRuns());
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(manager->librarySettings.get().autoProcessUntaggedOnLibraryOpen);
}

// The new choice shows at once and the restart follows. A choice made during the restart is
// refused, which leaves the medium model selected, stored and running.
TEST_F(VisionModelControllerTest, selecting_while_the_server_runs_restarts_it_with_the_new_model) {
    place(smallVisionModel);
    place(mediumVisionModel);
    world.defaults().set(selectionKey, smallVisionModel);
    const auto controller = makeController();
    controller->startServer();
    ASSERT_TRUE(settleUntil([&] { return idle(*controller) && controller->state().isServerRunning; }));

    controller->selectModel(mediumVisionModel);
    EXPECT_EQ(controller->state().selectedModelId, mediumVisionModel);
    // The refusal can only be tested while the restart is under way, so the test waits for that
    // phase and not for its end.
    ASSERT_TRUE(settleUntil([&] { return controller->state().serverTransition == ServerTransition::restarting; }));
    controller->selectModel(smallVisionModel); // refused while the server changes
    EXPECT_EQ(controller->state().selectedModelId, mediumVisionModel);
    ASSERT_TRUE(settleUntil([&] { return idle(*controller); }));
    EXPECT_TRUE(controller->state().isServerRunning);
    EXPECT_EQ(controller->state().errorMessage, std::nullopt);
    EXPECT_EQ(storedSelection(), mediumVisionModel);
    // One launch for the start and one for the restart, so the refused choice launched nothing.
    ASSERT_EQ(world.launches().size(), 2);
    EXPECT_TRUE(world.launches().last().join(' ').contains(QStringLiteral("/qwen3-vl-4b-q4/")));
}

// A library whose analyses run on the tab's vision service, on the services' clock, as the application's do.
class VisionModelSwitchTest : public VisionModelControllerTest {
protected:
    // Replaces the fixture's registry and manager with ones whose library analyses through
    // `vision`, the service the controller also uses. The manager must be closed and destroyed
    // before `inference`, whose address it is given.
    void openAnalysingLibrary() {
        LibraryServices services;
        services.visionServer = vision.get();
        services.visionInference = &inference;
        makeRegistry();
        library = createLibrary(QStringLiteral("Shots"));
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{world.clock(), notifications, database, *store, services});
        ASSERT_TRUE(world.drive(manager->openLibrary(library)));
    }
    // Writes a plain 640 by 400 picture and imports it. The id comes from the end of the asset
    // list, so the import has to have added its asset there.
    Uuid importScreenshot(const QString &name) {
        const QString file = root.filePath(name + QStringLiteral(".png"));
        QImage screen(640, 400, QImage::Format_RGB32);
        screen.fill(Qt::darkBlue);
        EXPECT_TRUE(screen.save(file));
        world.drive(manager->importFiles({QUrl::fromLocalFile(file)}, ImportOptions{}));
        return manager->assets.get().last().id;
    }
    // A run's total returns to 0 when the run is over, so 0 is read as no run in progress.
    bool queueIsIdle() const { return manager->visionQueue().queueTotalAtStart().get() == 0; }
    // Members of a derived class are destroyed before those of its base, so `inference` would go
    // before the inherited manager. Closing the library and resetting the manager here reverses
    // that order; the check covers a test that has no manager.
    ~VisionModelSwitchTest() override {
        // The manager's tasks use the inference below: it goes first.
        if (manager)
            world.drive(manager->closeLibrary());
        manager.reset();
    }

    LlamaCppVisionInference inference{*vision};
};

// The model the analyses ran under answers every one with a server error; the user switches to one that
// works. What failed under the first model is analysed again under the second without being asked for.
TEST_F(VisionModelSwitchTest, switching_to_a_working_model_analyses_again_what_failed_under_the_former_one) {
    place(smallVisionModel);
    place(mediumVisionModel);
    world.defaults().set(selectionKey, smallVisionModel);
    world.setBehaviour(QStringLiteral("chat-status=500")); // for the server the library's open starts
    ASSERT_NO_FATAL_FAILURE(openAnalysingLibrary());
    const Uuid first = importScreenshot(QStringLiteral("First")),
               second = importScreenshot(QStringLiteral("Second"));
    // Waiting for the queue as well as both failures ensures that no analysis under the first
    // model is still running when the server's behaviour changes.
    ASSERT_TRUE(settleUntil(
        [&] { return asset(first).analysisFailure && asset(second).analysisFailure && queueIsIdle(); }));
    EXPECT_EQ(asset(first).analysisFailure->reason, QStringLiteral("Analysis failed: HTTP 500: refused"));

    const auto controller = makeController();
    world.setBehaviour(QString()); // the server the switch starts answers
    // The only action the test takes after the failures: it never asks for either asset to be
    // analysed again.
    controller->selectModel(mediumVisionModel);
    ASSERT_TRUE(settleUntil([&] {
        // A caption on both assets shows that the second analysis ran and succeeded; a cleared
        // failure alone would also fit one still waiting.
        return asset(first).aiCaption && asset(second).aiCaption && queueIsIdle();
    })) << "still: "
        << asset(first).analysisFailure.value_or(AnalysisFailure{}).reason.toStdString();
    EXPECT_EQ(asset(first).aiModelId, mediumVisionModel);
    EXPECT_EQ(asset(first).analysisFailure, std::nullopt);
    EXPECT_EQ(asset(second).analysisFailure, std::nullopt);
}

// Deleting the selected model while another remains moves the choice to that one and brings the
// server back up, unlike the earlier delete that left no model and no server.
TEST_F(VisionModelControllerTest, deleting_the_running_model_starts_the_first_one_left) {
    place(smallVisionModel);
    place(mediumVisionModel);
    world.defaults().set(selectionKey, mediumVisionModel);
    const auto controller = makeController();
    controller->startServer();
    ASSERT_TRUE(settleUntil([&] { return idle(*controller) && controller->state().isServerRunning; }));

    QList<ServerTransition> seen;
    QObject::connect(controller.get(), &VisionModelController::changed, controller.get(), [&] {
        // Records a transition only when it differs from the last one, since other changes to the
        // state announce themselves through the same signal. Connecting after the start keeps that
        // start out of the list.
        if (seen.isEmpty() || seen.last() != controller->state().serverTransition)
            seen.append(controller->state().serverTransition);
    });
    controller->deleteModel(mediumVisionModel);
    ASSERT_TRUE(
        settleUntil([&] { return controller->state().downloadedModels == QSet<QString>{smallVisionModel}; }));
    // No wait comes between the new model list and this check, so the server must already be up
    // again when the deleted model leaves the list.
    EXPECT_EQ(seen, (QList<ServerTransition>{ServerTransition::stopping, ServerTransition::starting,
                                             ServerTransition::none}));
    EXPECT_EQ(controller->state().selectedModelId, smallVisionModel);
    EXPECT_TRUE(controller->state().isServerRunning);
    EXPECT_EQ(controller->state().serverStatusError, std::nullopt);
    EXPECT_TRUE(world.launches().last().join(' ').contains(QStringLiteral("/qwen3-vl-2b-q4/")));
}

// A delete that fails must leave the model listed and post no notification, with the reason in the
// error line.
TEST_F(VisionModelControllerTest, a_failed_delete_reads_the_models_again_and_shows_an_error_line) {
    place(smallVisionModel);
    // A folder whose entries cannot be removed, even by root.
    const QString folder = vision->modelsDirectory() + "/" + smallVisionModel;
    // The immutable flag on a folder blocks removal of its entries, but needs chattr, sufficient
    // rights and a file system that supports it. Any result other than 0, including a program that
    // cannot start, skips the test.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        GTEST_SKIP() << "chattr cannot pin a file here";
    const auto controller = makeController();
    ConsoleCapture console;
    controller->deleteModel(smallVisionModel);
    // The outcome is kept and asserted only after the flag is lifted. An ASSERT here would return
    // early and leave a folder that the temporary folder's cleanup could not remove.
    const bool ended = settleUntil([&] { return controller->state().errorMessage.has_value(); });
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    ASSERT_TRUE(ended);
    EXPECT_TRUE(controller->state().errorMessage->startsWith(QStringLiteral("Delete failed: Could not remove ")));
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Delete failed: Could not remove ") +
                                 vision->modelsDirectory() + "/" + smallVisionModel));
    EXPECT_EQ(controller->state().downloadedModels, QSet<QString>{smallVisionModel});
    EXPECT_EQ(modelStateChanges, 0);
}

} // namespace
