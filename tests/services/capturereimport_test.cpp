#include "capturetestsupport.h"
#include "library/importfixture.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/fileio.h"
#include "services/captureinboxservice.h"
#include "services/librarycaptureimporter.h"
#include "support/imagefixtures.h"
#include "support/libraryoperationrun.h"
#include "support/newfiletestseam.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A crash between a capture's import and the inbox's save of its outcome leaves the capture pending in the
// inbox's file while the library already holds it; the next launch must not import it a second time.
namespace tarvel::test {
namespace {

WebCapturePayload pageCapture(const QString &id, QSize size = {64, 48}) {
    WebCapturePayload payload =
        capturePayload(id, QString::fromLatin1(encoded(flatImage(size, Qt::red), "png").toBase64()));
    payload.pageURL = QStringLiteral("https://example.com/gallery");
    return payload;
}

class CaptureReimportTest : public ImportTest {
protected:
    CaptureReimportTest() { openNewLibrary(QStringLiteral("Captures")); }

    // An inbox over the state file, as the application makes one at launch, which reads the file and
    // imports what is pending into the open library.
    std::unique_ptr<CaptureInboxService> launchInbox() {
        return std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{clock, notifications, importer, statePath});
    }

    bool processed(CaptureInboxService &inbox) {
        return waitUntil([&] { return !blockingWait(inbox.isProcessing()); });
    }

    // Takes a capture through the bridge's inbox into the library and returns the inbox's file as a kill
    // just after the 202 leaves it: the capture pending, though its import then ends.
    QByteArray importAndTakeFileAsACrashLeavesIt(const WebCapturePayload &capture) {
        auto inbox = launchInbox();
        // The import waits at the worker until the file is taken.
        workerClock.hold();
        EXPECT_EQ(blockingWait(inbox->enqueueCapture(capture)).status, CaptureEnqueueStatus::queued);
        QFile file(statePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray leftByCrash = file.readAll();
        workerClock.release();
        EXPECT_TRUE(processed(*inbox));
        return leftByCrash;
    }

    // The inbox's file holding these captures, queued before any was imported.
    void queueInFile(const QList<WebCapturePayload> &captures) {
        CaptureInboxState state;
        for (const WebCapturePayload &capture : captures)
            state.pending.append(QueuedCapture{capture, 0, clock.now().addSecs(-60), std::nullopt, std::nullopt});
        ASSERT_TRUE(fileio::writeFileAtomically(statePath, state.encode()));
    }

    // The application launched over the closed library, importing what its inbox's file holds: once killed
    // where it stops (after `operation`, the process's arguments), then launched again to the end. The
    // library opens here afterwards.
    void importKilledThenRelaunch(const QStringList &operation, const QStringList &stopAt) {
        const Library library = *manager->currentLibrary.get();
        close();
        const QString registry = folder.filePath(QStringLiteral("support"));
        const QString formerRegistry = folder.filePath(QStringLiteral("legacy"));
        const LibraryOperationRun killed = LibraryOperationRun::run(registry, formerRegistry, operation, stopAt);
        ASSERT_EQ(killed.ending, LibraryOperationRun::Ending::stoppedAndKilled) << killed.output.toStdString();
        const LibraryOperationRun relaunched =
            LibraryOperationRun::run(registry, formerRegistry, operation, nowhere);
        ASSERT_EQ(relaunched.ending, LibraryOperationRun::Ending::finished) << relaunched.output.toStdString();
        ASSERT_TRUE(open(library));
    }

    // The application launched over the closed library, importing what its inbox's file holds, whose import
    // of `crashingID` ends it.
    LibraryOperationRun launchCrashingAt(const QString &crashingID) const {
        const QStringList operation{QStringLiteral("captures"), statePath, QStringLiteral("crash"),
                                    crashingID};
        return LibraryOperationRun::run(folder.filePath(QStringLiteral("support")),
                                        folder.filePath(QStringLiteral("legacy")), operation, nowhere);
    }

    static void expectCrashedAt(const LibraryOperationRun &launch, const char *captureID) {
        EXPECT_NE(launch.ending, LibraryOperationRun::Ending::finished) << launch.output.toStdString();
        EXPECT_TRUE(
            launch.output.contains(QStringLiteral("crashing while decoding ") + QLatin1String(captureID)))
            << launch.output.toStdString();
    }

    CaptureInboxState stateInFile() const {
        QFile file(statePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const Result<CaptureInboxState> state = CaptureInboxState::decode(file.readAll());
        EXPECT_TRUE(state) << state.error().toStdString();
        return state ? *state : CaptureInboxState{};
    }

    QString statePath = folder.filePath(QStringLiteral("support/capture-inbox-state.json"));
    LibraryCaptureImporter importer{*manager};
};

TEST_F(CaptureReimportTest, a_capture_imported_just_before_a_crash_is_marked_processed_not_imported_again) {
    const QByteArray leftByCrash =
        importAndTakeFileAsACrashLeavesIt(pageCapture(QStringLiteral("cap-crash")));
    ASSERT_EQ(manager->assets.get().size(), 1);
    ASSERT_EQ(CaptureInboxState::decode(leftByCrash)->pending.size(), 1);

    // The application starts again over the file the crash left, with the library as it was written.
    ASSERT_TRUE(fileio::writeFileAtomically(statePath, leftByCrash));
    const Library library = *manager->currentLibrary.get();
    close();
    ASSERT_TRUE(open(library));
    ASSERT_EQ(manager->assets.get().size(), 1);
    ConsoleCapture console;
    auto relaunched = launchInbox();
    blockingWait(relaunched->startProcessingIfNeeded());
    ASSERT_TRUE(processed(*relaunched));

    EXPECT_EQ(manager->assets.get().size(), 1);
    const CaptureInboxState state = blockingWait(relaunched->state());
    EXPECT_TRUE(state.pending.isEmpty());
    EXPECT_TRUE(state.failed.isEmpty());
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("cap-crash")));
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("♻️ Capture cap-crash was imported before the app stopped; marked as processed")));
}

// The same picture from the same page, added before the capture came, is another capture of it that the
// user made: the pending one is still imported.
TEST_F(CaptureReimportTest, the_same_picture_added_before_the_capture_came_does_not_stand_for_it) {
    workerClock.setTime(clock.now().addDays(-1));
    const QByteArray leftByCrash = importAndTakeFileAsACrashLeavesIt(pageCapture(QStringLiteral("first")));
    ASSERT_EQ(manager->assets.get().size(), 1);

    CaptureInboxState pendingAgain = *CaptureInboxState::decode(leftByCrash);
    pendingAgain.pending.first().payload.captureID = QStringLiteral("second");
    ASSERT_TRUE(fileio::writeFileAtomically(statePath, pendingAgain.encode()));
    auto relaunched = launchInbox();
    blockingWait(relaunched->startProcessingIfNeeded());
    ASSERT_TRUE(processed(*relaunched));
    EXPECT_EQ(manager->assets.get().size(), 2);
}

// A capture the inbox imported and has forgotten since comes again with the same id, and the app stops
// during its import: at the next launch the earlier asset does not stand for it, and it is imported.
TEST_F(CaptureReimportTest, a_capture_sent_again_after_the_inbox_forgot_it_is_imported_again) {
    workerClock.setTime(clock.now().addDays(-1));
    {
        auto inbox = launchInbox();
        EXPECT_EQ(blockingWait(inbox->enqueueCapture(pageCapture(QStringLiteral("again")))).status,
                  CaptureEnqueueStatus::queued);
        ASSERT_TRUE(processed(*inbox));
    }
    ASSERT_EQ(manager->assets.get().size(), 1);

    // Sent again today; the app stopped before the inbox kept the import's outcome.
    workerClock.setTime(clock.now());
    ASSERT_NO_FATAL_FAILURE(queueInFile({pageCapture(QStringLiteral("again"))}));
    ConsoleCapture console;
    auto relaunched = launchInbox();
    blockingWait(relaunched->startProcessingIfNeeded());
    ASSERT_TRUE(processed(*relaunched));

    EXPECT_EQ(manager->assets.get().size(), 2);
    EXPECT_FALSE(console.lines().contains(
        QStringLiteral("♻️ Capture again was imported before the app stopped; marked as processed")));
    const CaptureInboxState state = blockingWait(relaunched->state());
    EXPECT_TRUE(state.pending.isEmpty());
    EXPECT_TRUE(state.failed.isEmpty());
}

// "Resize on import" rewrites the copy, so its bytes are no longer the capture's: the capture is known by
// its id, stored with the asset in the transaction that stores the asset.
TEST_F(CaptureReimportTest, a_capture_resized_on_import_and_killed_before_the_inbox_saved_is_imported_once) {
    ASSERT_NO_FATAL_FAILURE(queueInFile({pageCapture(QStringLiteral("Wide-Page"), {2400, 40})}));

    ASSERT_NO_FATAL_FAILURE(importKilledThenRelaunch(
        {QStringLiteral("captures"), statePath, QStringLiteral("resize")},
        stopPoint("committed", "assets", "insert", 1)));

    ASSERT_EQ(manager->assets.get().size(), 1) << "imported once";
    EXPECT_EQ(manager->assets.get().first().width, 1920) << "resized";
    const CaptureInboxState state = stateInFile();
    EXPECT_TRUE(state.pending.isEmpty());
    EXPECT_TRUE(state.failed.isEmpty());
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("wide-page")));
}

// The second capture of a page shows what the first showed; the app dies while it is imported. At the next
// launch it is imported, not taken for the first.
TEST_F(CaptureReimportTest, a_second_capture_of_a_page_killed_during_its_import_is_imported_at_relaunch) {
    ASSERT_NO_FATAL_FAILURE(queueInFile({pageCapture(QStringLiteral("first")), pageCapture(QStringLiteral("second"))}));

    ASSERT_NO_FATAL_FAILURE(importKilledThenRelaunch(
        {QStringLiteral("captures"), statePath},
        stopPoint("inside", "assets", "insert", 2)));

    ASSERT_EQ(manager->assets.get().size(), 2);
    QSet<QString> files;
    for (const Asset &asset : manager->assets.get())
        files.insert(asset.filePath);
    EXPECT_EQ(filesUnder(assetsFolder()), files) << "the copy the kill left without its asset is gone";
    const CaptureInboxState state = stateInFile();
    EXPECT_TRUE(state.pending.isEmpty());
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("first")));
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("second")));
}

// A capture whose import ends the application (its picture crashes a decoder) is imported once more at
// the next launch, not at every launch: the launch after that sets it aside, tells the user which page could
// not be read, and imports what came after it.
TEST_F(CaptureReimportTest, a_capture_that_ended_the_application_is_tried_once_more_then_set_aside_and_told) {
    WebCapturePayload hostile = pageCapture(QStringLiteral("hostile"));
    hostile.pageTitle = QStringLiteral("Icons — a drawing from example.com");
    queueInFile({hostile, pageCapture(QStringLiteral("after"))});
    const Library library = *manager->currentLibrary.get();
    close();

    for (int launch = 1; launch <= 2; ++launch)
        ASSERT_NO_FATAL_FAILURE(expectCrashedAt(launchCrashingAt(QStringLiteral("hostile")), "hostile"));
    const LibraryOperationRun third = launchCrashingAt(QStringLiteral("hostile"));
    ASSERT_EQ(third.ending, LibraryOperationRun::Ending::finished) << third.output.toStdString();
    EXPECT_FALSE(third.output.contains(QStringLiteral("crashing"))) << third.output.toStdString();
    EXPECT_EQ(third.output.count(QStringLiteral("told: ")), 1) << third.output.toStdString();
    EXPECT_TRUE(third.output.contains(QStringLiteral("told: \"Icons — a drawing from example.com\" could not be read: "
                                                     "Tarvel stopped while importing it, twice, so it was set aside.")))
        << third.output.toStdString();

    const CaptureInboxState state = stateInFile();
    EXPECT_TRUE(state.pending.isEmpty());
    ASSERT_EQ(state.failed.size(), 1);
    EXPECT_EQ(state.failed[0].payload.captureID, QStringLiteral("hostile"));
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("after")));
    ASSERT_TRUE(open(library));
    EXPECT_EQ(manager->assets.get().size(), 1);

    // Told once: the next launch reads the capture among the failed ones and says nothing.
    close();
    const LibraryOperationRun fourth = launchCrashingAt(QStringLiteral("hostile"));
    ASSERT_EQ(fourth.ending, LibraryOperationRun::Ending::finished) << fourth.output.toStdString();
    EXPECT_FALSE(fourth.output.contains(QStringLiteral("told: "))) << fourth.output.toStdString();
    ASSERT_TRUE(open(library));
}

// A launch in between that finds no library (a capture came before the library was loaded) is no import:
// it neither counts as one the application ended in nor forgets those it did end in. The capture that
// ended two launches is set aside at the next, not imported a third time.
TEST_F(CaptureReimportTest,
       a_launch_that_finds_no_library_keeps_the_count_of_imports_that_ended_the_application) {
    queueInFile({pageCapture(QStringLiteral("hostile")), pageCapture(QStringLiteral("after"))});
    const Library library = *manager->currentLibrary.get();
    close();

    ASSERT_NO_FATAL_FAILURE(expectCrashedAt(launchCrashingAt(QStringLiteral("hostile")), "hostile"));
    {
        // The library is not loaded yet when a capture comes: the inbox tries what is first in line.
        auto beforeTheLibrary = launchInbox();
        ASSERT_EQ(
            blockingWait(beforeTheLibrary->enqueueCapture(pageCapture(QStringLiteral("at-launch")))).status,
            CaptureEnqueueStatus::queued);
        ASSERT_TRUE(processed(*beforeTheLibrary));
    }
    EXPECT_EQ(stateInFile().pending.value(0).unfinishedImports, 1);
    ASSERT_NO_FATAL_FAILURE(expectCrashedAt(launchCrashingAt(QStringLiteral("hostile")), "hostile"));

    const LibraryOperationRun next = launchCrashingAt(QStringLiteral("hostile"));
    ASSERT_EQ(next.ending, LibraryOperationRun::Ending::finished) << next.output.toStdString();
    EXPECT_EQ(next.output.count(QStringLiteral("told: ")), 1) << next.output.toStdString();
    const CaptureInboxState state = stateInFile();
    EXPECT_TRUE(state.pending.isEmpty());
    ASSERT_EQ(state.failed.size(), 1);
    EXPECT_EQ(state.failed[0].payload.captureID, QStringLiteral("hostile"));
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("after")));
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("at-launch")));
    ASSERT_TRUE(open(library));
}

// A full disk is a passing failure: the capture's import fails, and so does the inbox's save of that
// outcome, launch after launch. The capture is not taken for one that ended the application: once there is
// room again it is imported.
TEST_F(CaptureReimportTest, a_capture_that_met_a_full_disk_is_not_set_aside_as_a_crash) {
    ASSERT_NO_FATAL_FAILURE(queueInFile({pageCapture(QStringLiteral("full"))}));
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        const NewFileTestSeam fullDisk;
        auto inbox = launchInbox();
        workerClock.hold();
        blockingWait(inbox->startProcessingIfNeeded());
        ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
        // The inbox's file cannot be replaced from now on, as on a full disk: a folder takes its name.
        QFile file(statePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray beforeTheImport = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::remove(statePath));
        ASSERT_TRUE(QDir().mkpath(statePath + QStringLiteral("/full")));
        workerClock.release();
        ASSERT_TRUE(processed(*inbox));
        inbox.reset();
        // The application quits; the disk is the same at the next launch.
        ASSERT_TRUE(QDir(statePath).removeRecursively());
        ASSERT_TRUE(fileio::writeFileAtomically(statePath, beforeTheImport));
        EXPECT_TRUE(manager->assets.get().isEmpty());
    }

    ConsoleCapture console;
    auto roomAgain = launchInbox();
    blockingWait(roomAgain->startProcessingIfNeeded());
    ASSERT_TRUE(processed(*roomAgain));

    const CaptureInboxState state = blockingWait(roomAgain->state());
    EXPECT_TRUE(state.failed.isEmpty()) << console.lines().join(u'\n').toStdString();
    EXPECT_TRUE(state.processedIDs.contains(QStringLiteral("full")));
    EXPECT_EQ(manager->assets.get().size(), 1);
}

} // namespace
} // namespace tarvel::test
