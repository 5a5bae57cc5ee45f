// A capture whose picture cannot be fetched: the bridge takes it (202), the inbox tries it three times
// against the real library and gives it up, and the user is told once, by a sentence that names the page.
#include "capturebridgetestfixture.h"
#include "library/importfixture.h"
#include "loopbackfileserver.h"
#include "platform/blockingwait.h"
#include "services/librarycaptureimporter.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

class CaptureFailureTest : public ImportTest {
protected:
    CaptureFailureTest()
        : m_systemTemp(qgetenv("TMPDIR")) {
        // Captures wait in the temporary folder, which test programs running side by side share.
        qputenv("TMPDIR", folder.path().toLocal8Bit());
        openNewLibrary(QStringLiteral("Captures"));
        options.limits.maxBodyBytes = 1024 * 1024;
        bridge = std::make_unique<CaptureBridgeService>(
            CaptureBridgeService::Dependencies{clock, notifications, inbox, [this] { return snapshot; },
                                               [] { return true; }, folder.filePath(QStringLiteral("runtime.json")),
                                               options, &bridgeLog});
        bridge->startBridge(freeLoopbackPort(), QString::fromLatin1(token));
        notifications.observe(CaptureInboxService::captureDidFailNotification, &observer,
                              [this](const Notification &note) { told.append(note.userInfo); });
    }
    ~CaptureFailureTest() override {
        bridge.reset();
        qputenv("TMPDIR", m_systemTemp);
    }

    QByteArray m_systemTemp;
    LibraryCaptureImporter importer{*manager};
    CaptureInboxService inbox{{clock, notifications, importer, folder.filePath(QStringLiteral("inbox.json"))}};
    FileLogger bridgeLog{folder.filePath(QStringLiteral("logs")), clock};
    HealthSnapshot snapshot{QStringLiteral("dark"), QStringLiteral("teal"), true, true, false};
    CaptureBridgeServer::Options options;
    std::unique_ptr<CaptureBridgeService> bridge;
    QObject observer;
    QList<QVariantMap> told;
};

TEST_F(CaptureFailureTest, a_capture_whose_picture_is_not_found_is_given_up_and_told_once_by_its_page) {
    LoopbackFileServer pictures; // serves nothing: every picture is 404
    WebCapturePayload capture = capturePayload(QStringLiteral("gone"), QString());
    capture.blobBase64.reset();
    capture.mediaURL = pictures.base().resolved(QUrl(QStringLiteral("moved-away.png"))).toString();
    capture.pageURL = QStringLiteral("https://example.com/moodboard");
    capture.pageTitle = QStringLiteral("Spring moodboard — Example");
    const ReceivedReply reply = exchange(
        bridge->listeningPort(), authorized(QJsonDocument(capture.toJson()).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(reply.status, 202) << reply.body.toStdString();

    ASSERT_TRUE(waitUntil([&] { return blockingWait(inbox.state()).failed.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !blockingWait(inbox.isProcessing()); }));
    EXPECT_EQ(pictures.requested().count(QStringLiteral("/moved-away.png")), 3) << "tried three times";
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); })) << "nothing told the user";
    deliverPostedEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].value(QStringLiteral("message")).toString(),
              QStringLiteral("\"Spring moodboard — Example\" could not be saved after 3 tries: Failed to download "
                             "capture media."));
    EXPECT_EQ(told[0].value(QStringLiteral("pageURL")).toString(), QStringLiteral("https://example.com/moodboard"));
    EXPECT_TRUE(manager->assets.get().isEmpty());

    // Told once: the next launch's inbox reads it among the failed captures and says nothing more of it.
    CaptureInboxService relaunched{{clock, notifications, importer, folder.filePath(QStringLiteral("inbox.json"))}};
    blockingWait(relaunched.startProcessingIfNeeded());
    EXPECT_EQ(blockingWait(relaunched.state()).failed.size(), 1);
    deliverPostedEvents();
    EXPECT_EQ(told.size(), 1);
}

} // namespace
} // namespace tarvel::test
