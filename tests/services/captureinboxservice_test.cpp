#include "services/captureinboxservice.h"

#include "capturetestsupport.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "support/filemode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class CaptureInboxTest : public ::testing::Test {
protected:
    CaptureInboxTest() { restart(); }

    void restart() {
        inbox.reset();
        inbox = std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{clock, notifications, importer, statePath()});
    }

    QString statePath() const { return folder.filePath(QStringLiteral("capture-inbox-state.json")); }

    CaptureEnqueueResult enqueue(const WebCapturePayload &payload) {
        return blockingWait(inbox->enqueueCapture(payload));
    }
    CaptureInboxState state() { return blockingWait(inbox->state()); }
    bool processing() { return blockingWait(inbox->isProcessing()); }
    bool waitForIdle() {
        return waitUntil([this] { return !processing(); });
    }

    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    std::unique_ptr<CaptureInboxService> inbox;
};

QStringList idsOf(const QList<WebCapturePayload> &payloads) {
    QStringList ids;
    for (const WebCapturePayload &payload : payloads)
        ids.append(payload.captureID);
    return ids;
}

CaptureImportResult failedImport() {
    return CaptureImportError::decodeFailure();
}

} // namespace

TEST_F(CaptureInboxTest, queues_a_capture_saves_it_and_imports_it) {
    const CaptureEnqueueResult queued = enqueue(capturePayload(QStringLiteral("cap-1")));
    EXPECT_EQ(queued, (CaptureEnqueueResult{CaptureEnqueueStatus::queued, QStringLiteral("cap-1"),
                                            QStringLiteral("Capture queued"), std::nullopt}));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(idsOf(importer.imported), QStringList{"cap-1"});
    const CaptureInboxState after = state();
    EXPECT_TRUE(after.pending.isEmpty());
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("cap-1")));
    EXPECT_EQ(fileMode(statePath()), std::optional<mode_t>(0600));
}

TEST_F(CaptureInboxTest, refuses_invalid_captures_without_storing_them) {
    WebCapturePayload noContent = capturePayload(QStringLiteral("cap-1"));
    noContent.blobBase64.reset();
    const CaptureEnqueueResult result = enqueue(noContent);
    EXPECT_EQ(result.status, CaptureEnqueueStatus::invalid);
    EXPECT_EQ(result.errorCode, WebCaptureErrorCode::missingContent);
    EXPECT_EQ(result.message, QStringLiteral("Capture requires mediaURL or blobBase64"));
    EXPECT_FALSE(QFile::exists(statePath()));
}

TEST_F(CaptureInboxTest, recognises_a_repeat_by_its_normalised_id_while_pending_or_processed) {
    importer.libraryOpen = false;
    ASSERT_EQ(enqueue(capturePayload(QStringLiteral("ABC-1 "))).status, CaptureEnqueueStatus::queued);
    ASSERT_TRUE(waitForIdle());
    const CaptureEnqueueResult pendingRepeat = enqueue(capturePayload(QStringLiteral("\tabc-1")));
    EXPECT_EQ(pendingRepeat, (CaptureEnqueueResult{CaptureEnqueueStatus::duplicate, QStringLiteral("\tabc-1"),
                                                   QStringLiteral("Capture already queued or processed"),
                                                   WebCaptureErrorCode::duplicate}));

    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(enqueue(capturePayload(QStringLiteral("Abc-1"))).status, CaptureEnqueueStatus::duplicate);
    EXPECT_EQ(state().processedIDs.keys(), QStringList{"abc-1"});
}

TEST_F(CaptureInboxTest, a_repeat_arriving_during_its_own_import_is_a_duplicate) {
    std::optional<CaptureEnqueueResult> repeat;
    struct ImporterThatReposts final : CaptureImportTarget {
        CaptureInboxService *inbox = nullptr;
        std::optional<CaptureEnqueueResult> *repeat = nullptr;
        QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override {
            QCoro::Task<CaptureEnqueueResult> again = inbox->enqueueCapture(payload);
            *repeat = co_await again;
            Asset asset;
            co_return asset;
        }
    } reposting;
    CaptureInboxService own({clock, notifications, reposting, folder.filePath(QStringLiteral("own.json"))});
    reposting.inbox = &own;
    reposting.repeat = &repeat;
    blockingWait(own.enqueueCapture(capturePayload(QStringLiteral("cap-1"))));
    ASSERT_TRUE(waitUntil([&] { return repeat.has_value(); }));
    EXPECT_EQ(repeat->status, CaptureEnqueueStatus::duplicate);
}

TEST_F(CaptureInboxTest, a_failed_capture_is_retried_behind_the_others_and_given_up_after_three_attempts) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("a")));
    enqueue(capturePayload(QStringLiteral("b")));
    ASSERT_TRUE(waitForIdle());
    importer.libraryOpen = true;

    QList<QVariantMap> changes;
    QObject observer;
    notifications.observe(QStringLiteral("captureInboxDidChange"), &observer,
                          [&](const Notification &notification) { changes.append(notification.userInfo); });
    importer.results = {failedImport(), CaptureImportResult(Asset{}), failedImport(), failedImport()};
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(idsOf(importer.imported), (QStringList{"a", "b", "a", "a"}));
    const CaptureInboxState after = state();
    EXPECT_TRUE(after.pending.isEmpty());
    ASSERT_EQ(after.failed.size(), 1);
    EXPECT_EQ(after.failed[0].attempts, 3);
    EXPECT_EQ(after.failed[0].errorMessage, QStringLiteral("Failed to decode capture content"));
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty() && changes.last().value("failed").toInt() == 1; }));
    EXPECT_EQ(changes.last().value("pending").toInt(), 0);

    // Given up for good: the same id may come again.
    EXPECT_EQ(enqueue(capturePayload(QStringLiteral("a"))).status, CaptureEnqueueStatus::queued);
}

TEST_F(CaptureInboxTest, without_a_library_a_capture_waits_unchanged_and_survives_a_restart) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("cap-1")));
    ASSERT_TRUE(waitForIdle());
    CaptureInboxState waiting = state();
    ASSERT_EQ(waiting.pending.size(), 1);
    EXPECT_EQ(waiting.pending[0].attempts, 0);
    EXPECT_FALSE(waiting.pending[0].lastError.has_value());

    restart();
    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded()); // a library opened
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(idsOf(importer.imported), QStringList{"cap-1"});
    EXPECT_TRUE(state().pending.isEmpty());
}

TEST_F(CaptureInboxTest, the_state_file_reads_back_and_saves_identically) {
    importer.libraryOpen = false;
    WebCapturePayload payload = capturePayload(QStringLiteral("cap-1"));
    payload.pageTitle = QStringLiteral("Page");
    enqueue(payload);
    ASSERT_TRUE(waitForIdle());
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    const Result<CaptureInboxState> read = CaptureInboxState::decode(saved);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->pending.value(0).payload, payload);
    EXPECT_EQ(read->encode(), saved);
    EXPECT_TRUE(saved.indexOf("\"failed\"") < saved.indexOf("\"pending\""));
    EXPECT_FALSE(saved.contains("lastError"));
}

TEST_F(CaptureInboxTest, an_unreadable_state_file_is_kept_aside_not_overwritten) {
    inbox.reset();
    QFile broken(statePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"pending": [], "failed": []})"); // processedIDs missing
    broken.close();
    restart();
    ConsoleCapture console;
    enqueue(capturePayload(QStringLiteral("cap-1")));
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("capture-inbox-state.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(R"({"pending": [], "failed": []})"));
    EXPECT_TRUE(console.lines().join('\n').contains(QStringLiteral("Capture inbox file could not be read")));
}

TEST_F(CaptureInboxTest, keeps_the_newest_processed_ids_when_there_are_too_many) {
    // Grown through the file: 5000 ids imported at distinct times before the clock's.
    inbox.reset();
    CaptureInboxState full;
    for (int i = 0; i < CaptureInboxService::maxProcessedIDs; ++i)
        full.processedIDs.insert(QStringLiteral("old-%1").arg(i), clock.now().addYears(-1).addSecs(i));
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(full.encode());
    file.close();
    restart();

    enqueue(capturePayload(QStringLiteral("new")));
    ASSERT_TRUE(waitForIdle());
    const CaptureInboxState after = state();
    EXPECT_EQ(after.processedIDs.size(), CaptureInboxService::maxProcessedIDs);
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("new")));
    EXPECT_FALSE(after.processedIDs.contains(QStringLiteral("old-0")));
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("old-4999")));
}
