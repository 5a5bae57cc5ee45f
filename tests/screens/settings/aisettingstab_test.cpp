/*
 * Clicks through the settings panel's AI & Search page, and at the end its About page, as a user
 * would, and reads back widget texts, library settings, queue counts and service state. A test
 * first puts model files, defaults, assets or queue counts in place and opens the tab afterwards,
 * so that the tab finds them as it opens. The services answer through the event loop: their
 * results are awaited with settleUntil(), and calls made on them directly go through
 * world.drive(). Tests that replace `vision` do it before the tab opens or after it is torn down.
 * The parameterised suites run one body over a table of rows.
 */
#include "screens/settings/aisettingsfixture.h"

#include "screens/settings/aboutsettingsrow.h"
#include "screens/settings/aboutsettingstab.h"

#include "design/appiconbutton.h"
#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "screens/settings/embeddingmodelcontroller.h"
#include "screens/settings/embeddingsrow.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingserrorline.h"
#include "screens/settings/settingsswitch.h"
#include "screens/settings/settingstogglerow.h"
#include "screens/settings/taggingrow.h"
#include "screens/settings/visionmodelcontroller.h"
#include "screens/settings/visionserverstatusrow.h"
#include "services/llamaserverlocator.h"
#include "services/visionmodel.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "support/qtprinters.h"
#include "support/visionqueuetestseam.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace tarvel;

namespace {

// The steps the tab's tests share. The returned tab and its cards belong to one opening of the
// panel: a test that closes the panel takes new ones from the next appear().
class AISettingsTabTest : public test::AISettingsScreenTest {
protected:
    // Opens the tab and waits until it has heard from both services and follows their downloads' progress.
    AISettingsTab &appear() {
        AISettingsTab &tab = openAITab();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns a reference cannot do. On a timeout the test is marked failed but goes on with
        // the tab.
        EXPECT_TRUE(settleUntil([&] {
            return tab.visionModels().hasLoadedServiceState() && tab.embeddingModels().hasLoadedServiceState();
        }));
        return tab;
    }
    // A fatal failure here ends only this helper; the calling test goes on, though it is marked
    // failed.
    void setAITagging(bool on) {
        // The lambda runs on the spot: it copies the current settings and changes one field, so
        // the other settings keep their values.
        ASSERT_TRUE(manager->updateLibrarySettings([&] {
            LibrarySettings settings = manager->librarySettings.get();
            settings.enableAITagging = on;
            return settings;
        }()).ok());
    }
    // Captions and embeddings are both handed out from the front, and trashed assets come last.
    // addAssets(40, 12, 0, 3) makes 43 assets: 0 to 11 have a caption, 12 to 39 have none, and 40
    // to 42 are in the trash.
    void addAssets(int count, int tagged, int embedded, int trashed = 0) {
        manager->assets.mutate([&](AssetList &assets) {
            for (int index = 0; index < count + trashed; ++index) {
                Asset asset;
                asset.id = Uuid::create();
                asset.name = QStringLiteral("Shot %1").arg(index);
                // The trashed ones start at index `count`, so they stay without a caption and an
                // embedding as long as `tagged` and `embedded` do not exceed `count`.
                asset.isInTrash = index >= count;
                if (index < tagged)
                    asset.aiCaption = QStringLiteral("A checkout screen");
                else if (index % 2)
                    asset.aiCaption = QString(); // an empty caption counts as none
                // With `embedded` no larger than `tagged`, each embedding falls on an asset that
                // also has a caption.
                if (index < embedded)
                    asset.embedding = QByteArray(8, '\0');
                assets.append(asset);
            }
        });
    }
    // Looked up anew on each call, by identifier. The caller checks for null first, because the
    // card is there only once a delete has been asked for.
    ModalCard *deleteConfirmation() const { return window->modalStack().card(ModelCard::deleteConfirmIdentifier); }
};

struct SwitchCase {
    const char *name;
    // A pointer to member, so that one test body can read whichever setting the row is about with
    // `.*field`.
    bool LibrarySettings::*field;
    // A function and not a widget pointer, because the tab does not exist yet when the table is
    // built.
    std::function<SettingsToggleRow *(AISettingsTab &)> row;
};

class AISettingsSwitchTest : public AISettingsTabTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AISettingsSwitchTest, a_switch_writes_the_library_settings_and_the_next_opening_reads_them) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    // The auto-analyze switch is not shown while AI tagging is off, so both cases start with
    // tagging on.
    setAITagging(true);
    const SwitchCase &row = GetParam();
    AISettingsTab &tab = appear();
    SettingsToggleRow *toggle = row.row(tab);
    // The starting value is read and not assumed, so the test does not depend on the setting's
    // default.
    const bool before = manager->librarySettings.get().*row.field;
    EXPECT_EQ(toggle->isOn(), before);
    QTest::mouseClick(toggle->switchControl(), Qt::LeftButton);
    EXPECT_EQ(manager->librarySettings.get().*row.field, !before);
    // Checked apart from the manager's value above: a switch that changed only the live settings
    // would fail here.
    EXPECT_EQ(storedLibrarySettings().*row.field, !before);
    // The second click has to bring the stored value back, which shows that the switch writes in
    // both directions.
    QTest::mouseClick(toggle->switchControl(), Qt::LeftButton);
    EXPECT_EQ(storedLibrarySettings().*row.field, before);
}

// The last argument turns each row's name into the end of its test's name. gtest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Switches, AISettingsSwitchTest,
    ::testing::Values(SwitchCase{"enable_ai_tagging", &LibrarySettings::enableAITagging,
                                 [](AISettingsTab &tab) { return tab.aiTaggingSwitch(); }},
                      SwitchCase{"auto_analyze_on_import", &LibrarySettings::autoProcessOnImport,
                                 [](AISettingsTab &tab) { return tab.autoAnalyzeSwitch(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AISettingsTabTest, ai_tagging_off_shows_only_its_switch_and_on_shows_both_model_cards) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(false);
    AISettingsTab &tab = appear();
    EXPECT_TRUE(tab.modelCard()->isHidden());
    EXPECT_TRUE(tab.searchCard()->isHidden());
    // isVisible() is also false when a parent is hidden, while isHidden() above reads only the
    // widget's own flag. So this holds whether the switch itself or something around it is hidden.
    EXPECT_FALSE(tab.autoAnalyzeSwitch()->isVisible());
    QTest::mouseClick(tab.aiTaggingSwitch()->switchControl(), Qt::LeftButton);
    EXPECT_FALSE(tab.modelCard()->isHidden());
    EXPECT_FALSE(tab.searchCard()->isHidden());
    EXPECT_TRUE(tab.autoAnalyzeSwitch()->isVisible());
    // No model downloaded and no server: the card has no status row, and each model offers its download.
    EXPECT_TRUE(tab.serverStatusRow()->isHidden());
    // Fatal, because the check below indexes the list. Other tests rely on the order too: card 0
    // is the one they click to download the smallest model.
    ASSERT_EQ(tab.visionCards().size(), 3);
    ASSERT_EQ(tab.embeddingCards().size(), 1);
    EXPECT_EQ(tab.visionCards()[0]->trailingButton()->symbolName(), QStringLiteral("arrow.down.circle"));
}

// Settings closed and opened again, round after round, while a download goes on reporting its progress from
// the service's thread: each panel closes just after a report reached it, with the next on its way, and each
// newly opened card follows the download.
TEST_F(AISettingsTabTest, settings_closed_and_opened_again_during_a_download_follow_it_each_time) {
    // The hub must have the file before the click below asks for it.
    trickleVisionModel(smallVisionModel);
    // A pointer, since each round replaces the tab with a newly built one.
    AISettingsTab *tab = &appear();
    QTest::mouseClick(tab->visionCards()[0]->trailingButton(), Qt::LeftButton);
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        ModelCard *card = tab->visionCards()[0];
        // The progress this card already shows, perhaps taken over from the running download as it
        // opened. Waiting for a larger value proves that a new report reached this very card.
        const double shown = card->inputs().downloadProgress;
        ASSERT_TRUE(settleUntil([&] { return card->inputs().downloadProgress > shown; })) << "round " << round;
        panel->close(false);
        // Objects given to deleteLater() would otherwise wait for the event loop. Sending the
        // deferred deletes now destroys the old panel before the next opens, while the download
        // goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tab = &appear();
    }
    EXPECT_TRUE(tab->visionCards()[0]->inputs().isDownloading);
    // The trickled file never ends, so the download has to be cancelled, and its end awaited,
    // before the test leaves.
    world.drive(vision->cancelDownload());
    ASSERT_TRUE(settleUntil([&] { return !world.drive(vision->downloadingModelId()); }));
}

TEST_F(AISettingsTabTest, download_progress_survives_closing_the_panel_then_cancel_and_delete) {
    // The stalled file holds the download halfway, so it is certain to be still running when the
    // panel closes and opens again.
    serveVisionModel(smallVisionModel, /*stall*/ true);
    AISettingsTab *tab = &appear(); // no library open: the defaults have AI tagging on
    ModelCard *card = tab->visionCards()[0];
    QTest::mouseClick(card->trailingButton(), Qt::LeftButton);
    // The card changes within the click itself; the first progress comes later from the service
    // and has to be awaited.
    EXPECT_TRUE(card->inputs().isDownloading);
    ASSERT_TRUE(settleUntil([&] { return card->inputs().downloadProgress > 0; }));
    // One button serves the whole life of a model: it downloads, then cancels, and deletes once
    // the model is there. The clicks below hit the same button and differ only by the card's
    // state.
    EXPECT_EQ(card->trailingButton()->symbolName(), QStringLiteral("xmark.circle.fill"));
    EXPECT_TRUE(card->capsuleText().endsWith(QStringLiteral(" / 1.9 GB")));
    lookAt(QStringLiteral("ai-search-downloading"));

    panel->close(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(world.drive(vision->downloadingModelId()), smallVisionModel)
        << "the service keeps the download";
    tab = &appear();
    card = tab->visionCards()[0];
    // The new card was never clicked: it knows of the download only from the service.
    EXPECT_TRUE(card->inputs().isDownloading);

    QTest::mouseClick(card->trailingButton(), Qt::LeftButton); // cancel
    ASSERT_TRUE(settleUntil([&] { return !card->inputs().isDownloading; }));
    // A cancel is not a failure, so no error line may appear.
    EXPECT_TRUE(tab->modelErrorLine()->isHidden());
    EXPECT_EQ(world.drive(vision->downloadingModelId()), std::nullopt);

    // Serves the files again, this time to their end, so that the next click can finish the
    // download that was cancelled.
    serveVisionModel(smallVisionModel);
    QTest::mouseClick(card->trailingButton(), Qt::LeftButton);
    // The downloaded model also becomes the selected one without a further click.
    ASSERT_TRUE(settleUntil([&] { return card->inputs().isDownloaded && card->inputs().isSelected; }));
    // Nobody pressed "Start Server": a finished vision download leads to a running server by
    // itself.
    ASSERT_TRUE(settleUntil([&] { return tab->serverStatusRow()->statusText() == QStringLiteral("Server running"); }));

    QTest::mouseClick(card->trailingButton(), Qt::LeftButton); // delete: asks first
    ASSERT_NE(deleteConfirmation(), nullptr);
    // The first click only asks. Until the question is answered the model has to stay.
    EXPECT_TRUE(card->inputs().isDownloaded);
    QTest::keyClick(deleteConfirmation()->content(), Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] { return !card->inputs().isDownloaded; }));
    // The service is asked as well as the card, and the server that ran the deleted model must
    // have stopped with it.
    EXPECT_FALSE(vision->isModelDownloaded(smallVisionModel));
    EXPECT_FALSE(visionServerRuns());
}

TEST_F(AISettingsTabTest, a_failed_download_and_a_failed_start_show_their_error_lines) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Very long library name for the settings screen")));
    setAITagging(true);
    world.placeSmallVisionModel();
    // Chosen in the defaults before the tab opens, so the row starts as stopped with a button that
    // can be pressed.
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    AISettingsTab &tab = appear();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    EXPECT_EQ(status.statusText(), QStringLiteral("Server stopped"));
    EXPECT_EQ(status.button()->title(), QStringLiteral("Start Server"));
    EXPECT_TRUE(status.button()->isEnabled());

    // The model's files go behind the tab's back: its start fails.
    QDir(vision->modelsDirectory() + "/" + smallVisionModel).removeRecursively();
    QTest::mouseClick(status.button(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return !tab.modelErrorLine()->isHidden(); }));
    // One failure is told in two places with different openings: the error line names the action
    // that failed, the status row the state of the server. Both end in the same reason.
    EXPECT_EQ(tab.modelErrorLine()->message(), QStringLiteral("Failed to start server: No vision model is downloaded"));
    EXPECT_EQ(status.statusText(), QStringLiteral("Server error: No vision model is downloaded"));
    EXPECT_EQ(status.tone(), ServerStatusTone::error);

    // A download the hub does not have fails on the embedding card too; each line closes alone.
    QTest::mouseClick(tab.embeddingCards()[0]->trailingButton(), Qt::LeftButton);
    // Nothing was served for the embedding model in this test, so the hub answers 404.
    ASSERT_TRUE(settleUntil([&] { return !tab.searchErrorLine()->isHidden(); }));
    EXPECT_EQ(tab.searchErrorLine()->message(), QStringLiteral("Download failed: HTTP 404"));
    lookAt(QStringLiteral("ai-search-errors"));
    QTest::mouseClick(tab.modelErrorLine()->dismissButton(), Qt::LeftButton);
    EXPECT_TRUE(tab.modelErrorLine()->isHidden());
    // The two lines are independent: closing the one on the model card must leave the one on the
    // search card.
    EXPECT_FALSE(tab.searchErrorLine()->isHidden());
}

// An embedding that fails keeps the asset counted as not embedded, and the card says why until closed.
TEST_F(AISettingsTabTest, a_failed_embedding_shows_its_reason_on_the_search_card) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(true);
    world.placeEmbeddingModel();
    // The asset is tagged because the row counts only tagged assets; without a caption there would
    // be nothing to embed.
    addAssets(1, 1, 0); // this library has no embedding service: every embedding fails
    AISettingsTab &tab = appear();
    EXPECT_TRUE(tab.searchErrorLine()->isHidden());
    QTest::mouseClick(tab.embeddingsRow()->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return !tab.searchErrorLine()->isHidden(); }));
    // "Shot 0" is the name addAssets() gives to its first asset.
    EXPECT_EQ(tab.searchErrorLine()->message(),
              QStringLiteral("Embedding failed for Shot 0: Text embedding is not available"));
    // The error can show before the run is marked as ended. Waiting for the end makes sure that
    // the count is read in its final state.
    ASSERT_TRUE(settleUntil([&] { return !manager->isEmbeddingInProgress.get(); }));
    EXPECT_EQ(tab.embeddingsRow()->countText(), QStringLiteral("0 / 1 embeddings generated"));
    lookAt(QStringLiteral("ai-search-embedding-failed"));
    QTest::mouseClick(tab.searchErrorLine()->dismissButton(), Qt::LeftButton);
    EXPECT_TRUE(tab.searchErrorLine()->isHidden());
}

TEST_F(AISettingsTabTest, the_server_starts_and_stops_from_its_row) {
    world.placeSmallVisionModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    AISettingsTab &tab = appear();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    QTest::mouseClick(status.button(), Qt::LeftButton);
    // Checked right after the click, without running the event loop: the row must show the start
    // at once and refuse a second press until the server answers.
    EXPECT_EQ(status.button()->title(), QStringLiteral("Starting..."));
    EXPECT_FALSE(status.button()->isEnabled());
    EXPECT_TRUE(status.isSpinning());
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == QStringLiteral("Server running"); }));
    EXPECT_EQ(status.tone(), ServerStatusTone::running);
    EXPECT_TRUE(visionServerRuns());
    // The same button now stops the server, as its action follows the status.
    QTest::mouseClick(status.button(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == QStringLiteral("Server stopped"); }));
    EXPECT_FALSE(visionServerRuns());
    EXPECT_TRUE(tab.modelErrorLine()->isHidden());
}

// The library's analyses start and stop the server without the tab: the status row follows the server that
// runs, not only the tab's own starts and stops. It said "Server stopped" beside an enabled "Start Server"
// while the library's server ran and answered.
TEST_F(AISettingsTabTest, the_status_follows_the_server_the_library_starts_and_stops) {
    world.placeSmallVisionModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    AISettingsTab &tab = appear();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    // Fatal, since the waits below mean something only if the row started out as stopped.
    ASSERT_EQ(status.statusText(), QStringLiteral("Server stopped"));

    // Called on the service and not through the button, so the tab can learn of it only by
    // following the service.
    ASSERT_TRUE(world.drive(vision->startServer())); // as an analysis starts it
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == QStringLiteral("Server running"); }))
        << status.statusText().toStdString();
    EXPECT_EQ(status.button()->title(), QStringLiteral("Stop Server"));
    EXPECT_EQ(status.tone(), ServerStatusTone::running);
    lookAt(QStringLiteral("ai-search-server-started-by-the-library"));

    world.drive(vision->stopServer()); // as the library's close stops it
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == QStringLiteral("Server stopped"); }))
        << status.statusText().toStdString();
    EXPECT_EQ(status.button()->title(), QStringLiteral("Start Server"));
}

// The server program goes after the tab looked for it: the start an analysis asks for fails, and the status
// row says where the program was looked for, as the analysis' own reason does, in this system's terms.
TEST_F(AISettingsTabTest, a_server_program_gone_before_a_start_is_said_on_the_status_row) {
    world.placeSmallVisionModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    // A copy of the environment: changing its program path leaves the one the world hands out as
    // it was.
    InferenceEnvironment environment = world.environment();
    const QString program = world.path(QStringLiteral("bin/llama-server"));
    ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("bin"))));
    // The fake server is copied and the service pointed at the copy, so that the test can delete
    // it without touching the program other tests run.
    ASSERT_TRUE(QFile::copy(*environment.serverBinary, program));
    environment.serverBinary = program;
    vision = std::make_unique<LlamaCppService>(environment);
    AISettingsTab &tab = appear();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    // Shows that the tab found the program at first. Otherwise the message awaited below could
    // come from the tab's own opening and not from the failed start.
    ASSERT_EQ(status.statusText(), QStringLiteral("Server stopped"));

    ASSERT_TRUE(QFile::remove(program));
    const VoidResult started = world.drive(vision->startServer());
    ASSERT_FALSE(started);
    // The caller gets a general reason without a path, while the status row names the very path
    // that was tried. Both texts are checked, as they are made for different readers.
    EXPECT_EQ(started.error(),
              QStringLiteral("llama-server binary not found in the program's folder or on PATH"));
    const QString expected = QStringLiteral("llama-server not found at ") + program;
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == expected; }))
        << status.statusText().toStdString();
    // With no program there is nothing to start, so the button is hidden and not merely disabled.
    EXPECT_TRUE(status.button()->isHidden());
}

struct TaggingCase {
    const char *name;
    // `active` counts the assets outside the trash, and `tagged` is the part of them with a
    // caption. `trashed` come on top and must not show in the row's total.
    int active, tagged, trashed;
    // A total of 0 means that no run is under way; the test then expects a button or a check mark
    // in place of the queue text.
    qint64 queueTotal, queueDone;
    bool paused;
    const char *count;
    const char *trailing; // "Tag All", "Tag Remaining", "check", or the queue text
};

class TaggingRowTest : public AISettingsTabTest, public ::testing::WithParamInterface<TaggingCase> {};

TEST_P(TaggingRowTest, the_row_counts_active_assets_and_offers_what_applies) {
    const TaggingCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(true);
    world.placeSmallVisionModel();
    addAssets(row.active, row.tagged, 0, row.trashed);
    // Sets the run's counts directly. With the pause below it has to happen after the library is
    // open, because the queue belongs to its manager, and before the tab reads it.
    VisionQueueTestSeam::setRun(manager->visionQueue(), row.queueTotal, row.queueDone);
    manager->visionQueue().setProcessingPaused(row.paused);
    AISettingsTab &tab = appear();
    TaggingRow &tagging = *tab.taggingRow();
    ASSERT_FALSE(tagging.isHidden());
    EXPECT_EQ(tagging.countText(), QString::fromUtf8(row.count));
    const QString trailing = QString::fromUtf8(row.trailing);
    // Exactly one of three things is expected at the row's end: the check mark, the queue text
    // with its pause button, or the tag button.
    if (trailing == QStringLiteral("check")) {
        EXPECT_TRUE(tagging.showsCheckmark());
    } else if (row.queueTotal >= 1) {
        EXPECT_EQ(tagging.queueText(), trailing);
        EXPECT_EQ(tagging.pauseButton()->symbolName(), row.paused ? "play.fill" : "pause.fill");
        EXPECT_EQ(tagging.pauseButton()->toolTip(), row.paused ? "Resume queue" : "Pause queue");
        EXPECT_TRUE(tagging.tagButton()->isHidden());
    } else {
        EXPECT_EQ(tagging.tagButton()->title(), trailing);
        EXPECT_FALSE(tagging.showsCheckmark());
    }
}

// In "some_tagged" the library holds 43 assets, 3 of them in the trash, so the row says 12 / 40.
// In "paused" the two counts differ on purpose: 3 of 40 assets have a caption, while the queue is
// 3 into a run of 12.
INSTANTIATE_TEST_SUITE_P(Rows, TaggingRowTest,
                         ::testing::Values(TaggingCase{"none_tagged", 1, 0, 0, 0, 0, false, "0 / 1 assets tagged", "Tag All"},
                                           TaggingCase{"some_tagged", 40, 12, 3, 0, 0, false, "12 / 40 assets tagged", "Tag Remaining"},
                                           TaggingCase{"all_tagged", 40, 40, 2, 0, 0, false, "40 / 40 assets tagged", "check"},
                                           TaggingCase{"running", 40, 0, 0, 40, 3, false, "0 / 40 assets tagged", "3/40"},
                                           TaggingCase{"paused", 40, 3, 0, 12, 3, true, "3 / 40 assets tagged", "3/12"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AISettingsTabTest, the_queue_pauses_resumes_and_stops_from_the_row) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(true);
    world.placeSmallVisionModel();
    addAssets(40, 0, 0);
    // Without a done count the run starts at none done, hence "0/40" below.
    VisionQueueTestSeam::setRun(manager->visionQueue(), 40);
    AISettingsTab &tab = appear();
    TaggingRow &tagging = *tab.taggingRow();
    EXPECT_EQ(tagging.queueText(), QStringLiteral("0/40"));
    QTest::mouseClick(tagging.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(manager->visionQueue().isProcessingPaused().get());
    EXPECT_EQ(tagging.pauseButton()->toolTip(), QStringLiteral("Resume queue"));
    QTest::mouseClick(tagging.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(manager->visionQueue().isProcessingPaused().get());
    QTest::mouseClick(tagging.stopButton(), Qt::LeftButton);
    // Stopping drops the whole run, where pausing keeps it. It also leaves the stored setting for
    // tagging on library open turned off, as the next check shows.
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(storedLibrarySettings().autoProcessUntaggedOnLibraryOpen);
    EXPECT_EQ(tagging.tagButton()->title(), QStringLiteral("Tag All"));
}

TEST_F(AISettingsTabTest, tagging_without_a_model_asks_for_one_and_with_one_queues_the_untagged) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(true);
    world.placeSmallVisionModel();
    // One of four has a caption, so three are left to tag; an empty caption counts among them.
    addAssets(4, 1, 0);
    AISettingsTab &tab = appear();
    // The model vanishes from disk after the tab looked: "Tag All" finds none.
    QDir(vision->modelsDirectory() + "/" + smallVisionModel).removeRecursively();
    tab.tagUntaggedAssets();
    EXPECT_EQ(visionModelRequiredShown, 1);
    // Set before the panel is opened again, so that the next tab is the one without a main window
    // to show the notice.
    hasMainWindow = false;
    panel->close(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AISettingsTab &alone = appear();
    alone.tagUntaggedAssets();
    EXPECT_EQ(alone.modelErrorLine()->message(),
              QStringLiteral("No vision model downloaded. Download one in Settings → AI."));

    // The model returns while the tab stays open: tagging must look for it again at the click and
    // not rely on the earlier failure.
    world.placeSmallVisionModel();
    QTest::mouseClick(alone.taggingRow()->tagButton(), Qt::LeftButton);
    // The queue may already have taken its first asset out to process it, so that one is added: 2
    // waiting and 1 in progress make 3, as do 3 waiting and none in progress.
    EXPECT_EQ(manager->visionQueue().processingQueue().get().size() + (manager->visionQueue().currentlyProcessingAssetID().get() ? 1 : 0), 3);
}

struct EmbeddingsCase {
    const char *name;
    int tagged, embedded;
    bool running;
    const char *count;
    const char *trailing;
};

class EmbeddingsRowTest : public AISettingsTabTest, public ::testing::WithParamInterface<EmbeddingsCase> {};

TEST_P(EmbeddingsRowTest, the_row_counts_embeddings_of_tagged_assets) {
    const EmbeddingsCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Shots")));
    setAITagging(true);
    world.placeEmbeddingModel();
    // Eight assets, five of them tagged in each row of the table. The expected total of 5 shows
    // that the untagged three are left out.
    addAssets(8, row.tagged, row.embedded);
    // The run's state is set by hand, so no embedding has to be made: with 1 of 3 completed the
    // row must read "1/3".
    manager->isEmbeddingInProgress.set(row.running);
    manager->embeddingTotal.set(row.running ? 3 : 0);
    manager->embeddingCompleted.set(row.running ? 1 : 0);
    AISettingsTab &tab = appear();
    EmbeddingsRow &embeddings = *tab.embeddingsRow();
    ASSERT_FALSE(embeddings.isHidden());
    EXPECT_EQ(embeddings.countText(), QString::fromUtf8(row.count));
    const QString trailing = QString::fromUtf8(row.trailing);
    if (trailing == QStringLiteral("check"))
        EXPECT_TRUE(embeddings.showsCheckmark());
    else if (row.running)
        EXPECT_EQ(embeddings.progressText(), trailing);
    else
        EXPECT_EQ(embeddings.generateButton()->title(), trailing);
}

// "Generate Remaining (3)" is 5 tagged less 2 embedded. In "running" the count of assets (2 / 5)
// and the progress of the run (1/3) are separate figures.
INSTANTIATE_TEST_SUITE_P(Rows, EmbeddingsRowTest,
                         ::testing::Values(EmbeddingsCase{"none", 5, 0, false, "0 / 5 embeddings generated", "Generate All"},
                                           EmbeddingsCase{"some", 5, 2, false, "2 / 5 embeddings generated",
                                                          "Generate Remaining (3)"},
                                           EmbeddingsCase{"all", 5, 5, false, "5 / 5 embeddings generated", "check"},
                                           EmbeddingsCase{"running", 5, 2, true, "2 / 5 embeddings generated", "1/3"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The status row names where the server program was looked for.
TEST_F(AISettingsTabTest, without_the_server_program_the_status_row_says_where_it_was_looked_for) {
    world.placeSmallVisionModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    InferenceEnvironment environment = world.environment();
    // No file is put at this path, so the service has a definite place to look and finds nothing
    // there.
    environment.serverBinary = world.path(QStringLiteral("opt/tarvel/bin/llama-server"));
    vision = std::make_unique<LlamaCppService>(environment);
    AISettingsTab &tab = openAITab();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    const QString expected = QStringLiteral("llama-server not found at ") + *environment.serverBinary;
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == expected; })) << status.statusText().toStdString();
    EXPECT_TRUE(status.button()->isHidden());
    lookAt(QStringLiteral("ai-search-no-server-program"));
    // Left to the lookup, the places are the program's folder, the resources beside it and PATH.
    EXPECT_EQ(LlamaServerLocator::searchedPlaces(QStringLiteral("/opt/tarvel/bin"), QStringLiteral("/opt/tarvel/share/tarvel")),
              QStringLiteral("beside the program (/opt/tarvel/bin), in /opt/tarvel/share/tarvel or on PATH"));
}

// The settings closed and the vision service ended with them, as when the program quits, before the tab
// heard whether the server runs: the answer finds the tab gone, and the ended service is asked nothing more.
TEST_F(AISettingsTabTest, a_tab_closed_with_its_service_before_the_answer_asks_the_ended_service_nothing) {
    // openAITab() and not appear(), which would wait for the very answer that has to be
    // outstanding here.
    openAITab();
    // The order matters: the tab goes first, then the service it refers to, and only then are the
    // waiting events delivered, to receivers that no longer exist.
    panel->tearDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vision.reset();
    test::deliverPostedEvents();
    vision = std::make_unique<LlamaCppService>(serviceEnvironment()); // for the fixture's own end
}

// A status naming a long folder wraps: the row grows until the whole text shows inside the card, at the
// panel's width in the window's first size and in its smallest.
TEST_F(AISettingsTabTest, a_long_status_wraps_and_shows_whole_inside_the_card) {
    world.placeSmallVisionModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), smallVisionModel);
    InferenceEnvironment environment = world.environment();
    environment.serverBinary = world.path(QStringLiteral("opt/tarvel-desktop-nightly-build-2026-12-15/usr/local/lib/"
                                                         "tarvel/inference/servers/vision/bin/llama-server"));
    vision = std::make_unique<LlamaCppService>(environment);
    AISettingsTab &tab = openAITab();
    VisionServerStatusRow &status = *tab.serverStatusRow();
    const QString expected = QStringLiteral("llama-server not found at ") + *environment.serverBinary;
    ASSERT_TRUE(settleUntil([&] { return status.statusText() == expected; })) << status.statusText().toStdString();
    for (const QSize size : {MainWindow::initialSize, MainWindow::minimumContentSize}) {
        // Adds the window size to the message of a check that fails inside the loop.
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window->resize(size);
        QApplication::processEvents(); // the layouts the resize asked for
        const QLabel &text = *status.textLabel();
        // The label's rectangle in the card's coordinates, so that contains() compares like with
        // like, however deeply the label is nested.
        const QRect inCard(text.mapTo(tab.modelCard(), QPoint(0, 0)), text.size());
        EXPECT_TRUE(tab.modelCard()->rect().contains(inCard)) << "the text runs past its card";
        const QRect onScreen(text.mapTo(screen(), QPoint(0, 0)), text.size());
        EXPECT_TRUE(screen()->rect().contains(onScreen)) << "the text runs past the panel";
        EXPECT_GE(text.width(), text.minimumSizeHint().width()) << "the text is cut at its end";
        // heightForWidth() gives the height the wrapped text needs at its present width; a smaller
        // label would cut off its last lines.
        EXPECT_GE(text.height(), text.heightForWidth(text.width())) << "the lines it wraps to are cut";
        // Guards the test itself: if the text fitted on one line, the checks above would say
        // nothing about wrapping.
        EXPECT_GT(text.height(), text.fontMetrics().height()) << "a text this long takes more than one line";
    }
    // The loop ends on the smallest size, so this look is at the window in that size.
    lookAt(QStringLiteral("ai-search-long-server-status-800x600"));
}

TEST_F(AISettingsTabTest, no_library_open_shows_the_models_without_rows) {
    world.placeSmallVisionModel();
    AISettingsTab &tab = appear();
    EXPECT_FALSE(tab.modelCard()->isHidden());
    // The model is on disk, so the rows are hidden for want of a library and not for want of a
    // model.
    EXPECT_TRUE(tab.taggingRow()->isHidden());
    EXPECT_TRUE(tab.embeddingsRow()->isHidden());
    lookAt(QStringLiteral("ai-search-no-library"));
}

} // namespace

namespace {

using AboutPageTest = test::AISettingsScreenTest;

TEST_F(AboutPageTest, the_about_page_is_built_afresh_each_time_its_tab_is_selected) {
    SettingsModal &modal = openSettings(SettingsTab::about);
    auto *about = page<AboutSettingsTab>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->updateCard()->isHidden());
    // Set while the page is open: the update card has to follow the value at once, without a new
    // opening.
    remoteConfig.latestVersion.set(QStringLiteral("1.1"));
    EXPECT_FALSE(about->updateCard()->isHidden());
    QTest::mouseClick(about->emailRow(), Qt::LeftButton);
    EXPECT_EQ(copiedTexts, QStringList{MakerContact::email});
    EXPECT_TRUE(about->emailRow()->isCopied());

    modal.selectTab(SettingsTab::general);
    modal.selectTab(SettingsTab::about);
    // Fetched again, because the earlier pointer belongs to the page that was left.
    about = page<AboutSettingsTab>();
    ASSERT_NE(about, nullptr);
    // The mark from the click above is gone, which shows that this page did not carry over the old
    // one's state.
    EXPECT_FALSE(about->emailRow()->isCopied());
    lookAt(QStringLiteral("about-tab"));
}

} // namespace
