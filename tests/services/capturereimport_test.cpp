#include "capturetestsupport.h"
#include "library/importfixture.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/fileio.h"
#include "services/captureinboxservice.h"
#include "services/librarycaptureimporter.h"
#include "support/imagefixtures.h"

#include <QFile>

#include <gtest/gtest.h>

// A crash between a capture's import and the inbox's save of its outcome leaves the capture pending in the
// inbox's file while the library already holds it; the next launch must not import it a second time.
namespace tarvel::test {
namespace {

WebCapturePayload pageCapture(const QString &id) {
    WebCapturePayload payload =
        capturePayload(id, QString::fromLatin1(encoded(flatImage({64, 48}, Qt::red), "png").toBase64()));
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

} // namespace
} // namespace tarvel::test
