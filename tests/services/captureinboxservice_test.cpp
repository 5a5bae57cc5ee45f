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
    QString contentFolder() const { return folder.filePath(QStringLiteral("capture-inbox-content")); }
    QStringList contentFiles() const { return QDir(contentFolder()).entryList(QDir::Files); }
    QByteArray stateFile() const {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeStateFile(const QByteArray &data) {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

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
        QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload,
                                                              std::optional<QString>) override {
            // The extension sends the same capture again, content and all.
            QCoro::Task<CaptureEnqueueResult> again = inbox->enqueueCapture(capturePayload(payload.captureID));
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
    WebCapturePayload withoutContent = payload; // the content is in a file of its own
    withoutContent.blobBase64.reset();
    EXPECT_EQ(read->pending.value(0).payload, withoutContent);
    EXPECT_TRUE(read->pending.value(0).contentID.has_value());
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

TEST_F(CaptureInboxTest, base64_content_is_decoded_into_a_file_of_its_own_until_imported) {
    importer.libraryOpen = false;
    const QByteArray content("\x89PNG pretend image bytes", 24);
    enqueue(capturePayload(QStringLiteral("cap-1"), QString::fromLatin1(content.toBase64())));
    ASSERT_TRUE(waitForIdle());

    const QueuedCapture waiting = state().pending.value(0);
    EXPECT_FALSE(waiting.payload.blobBase64.has_value());
    ASSERT_TRUE(waiting.contentID.has_value());
    EXPECT_FALSE(stateFile().contains(content.toBase64()));
    ASSERT_EQ(contentFiles(), QStringList{waiting.contentID->toString() + ".content"});
    const QString contentPath = QDir(contentFolder()).filePath(contentFiles()[0]);
    QFile stored(contentPath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), content);
    EXPECT_EQ(fileMode(contentPath), std::optional<mode_t>(0600));

    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(importer.importedContent, QList<QByteArray>{content});
    EXPECT_TRUE(contentFiles().isEmpty());
}

TEST_F(CaptureInboxTest, content_that_does_not_decode_stays_in_the_payload_for_the_import_to_report) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("cap-1"), QStringLiteral("!!!")));
    ASSERT_TRUE(waitForIdle());
    const QueuedCapture waiting = state().pending.value(0);
    EXPECT_EQ(waiting.payload.blobBase64, QStringLiteral("!!!"));
    EXPECT_FALSE(waiting.contentID.has_value());
    EXPECT_TRUE(contentFiles().isEmpty());
}

TEST_F(CaptureInboxTest, a_capture_given_up_keeps_its_content) {
    importer.results = {failedImport(), failedImport(), failedImport()};
    enqueue(capturePayload(QStringLiteral("cap-1")));
    ASSERT_TRUE(waitForIdle());
    const CaptureInboxState after = state();
    ASSERT_EQ(after.failed.size(), 1);
    ASSERT_TRUE(after.failed[0].contentID.has_value());
    EXPECT_EQ(contentFiles(), QStringList{after.failed[0].contentID->toString() + ".content"});
    EXPECT_EQ(importer.importedContent, QList<QByteArray>(3, QByteArray("hello")));

    restart(); // read again, the failed capture's content stays
    blockingWait(inbox->startProcessingIfNeeded());
    EXPECT_EQ(contentFiles().size(), 1);
}

TEST_F(CaptureInboxTest, a_file_of_the_earlier_form_with_content_inside_is_moved_to_content_files_on_load) {
    inbox.reset();
    CaptureInboxState earlier;
    earlier.pending.append(QueuedCapture{capturePayload(QStringLiteral("a"), QStringLiteral("YWFh")), 1,
                                         captureTime(), QStringLiteral("Earlier error"), std::nullopt});
    earlier.failed.append(FailedCapture{capturePayload(QStringLiteral("b"), QStringLiteral("YmJi")), 3,
                                        captureTime(), QStringLiteral("Gave up"), std::nullopt});
    writeStateFile(earlier.encode());
    restart();
    importer.libraryOpen = false;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());

    const CaptureInboxState migrated = state();
    ASSERT_EQ(migrated.pending.size(), 1);
    EXPECT_EQ(migrated.pending[0].attempts, 1);
    EXPECT_EQ(migrated.pending[0].lastError, QStringLiteral("Earlier error"));
    EXPECT_FALSE(migrated.pending[0].payload.blobBase64.has_value());
    EXPECT_TRUE(migrated.pending[0].contentID.has_value());
    ASSERT_EQ(migrated.failed.size(), 1);
    EXPECT_TRUE(migrated.failed[0].contentID.has_value());
    EXPECT_EQ(contentFiles().size(), 2);
    EXPECT_FALSE(stateFile().contains("YWFh"));
    EXPECT_FALSE(stateFile().contains("YmJi"));

    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(importer.importedContent, QList<QByteArray>{"aaa"});
}

TEST_F(CaptureInboxTest, content_files_a_crash_left_unreferenced_are_removed_on_load_and_the_rest_kept) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("cap-1")));
    ASSERT_TRUE(waitForIdle());
    const QString kept = contentFiles().value(0);
    inbox.reset();
    // Written before a crash kept the state from naming it, and a file that is not of the inbox's naming.
    const QString orphan = Uuid::create().toString() + ".content";
    for (const QString &name : {orphan, QStringLiteral("notes.txt")}) {
        QFile file(QDir(contentFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    restart();
    blockingWait(inbox->startProcessingIfNeeded());
    EXPECT_EQ(contentFiles(), (QStringList{kept, QStringLiteral("notes.txt")}));
}

TEST_F(CaptureInboxTest, an_unreadable_state_file_keeps_its_content_files_aside_with_it) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("cap-1")));
    ASSERT_TRUE(waitForIdle());
    inbox.reset();
    writeStateFile("{ not json");
    restart();
    enqueue(capturePayload(QStringLiteral("cap-2")));
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("capture-inbox-content.unreadable-*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QDir(folder.filePath(aside[0])).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(contentFiles().size(), 1); // cap-2's
}

// The bridge hands over content as the request's bytes: decoded in place when in the usual form, by the
// general decoder otherwise, and kept as the payload's text when it does not decode at all.
TEST_F(CaptureInboxTest, content_received_as_request_bytes_is_stored_as_payload_content_would_be) {
    struct Case {
        const char *base64;
        std::optional<QByteArray> stored; // the content file's bytes; none: no file, the text stays
    };
    const QList<Case> cases{
        {"aGVsbG8=", "hello"}, {"aGVs bG8=\n", "hello"}, {"aR==", "i"}, {"!!!", std::nullopt}};
    importer.libraryOpen = false;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString id = QStringLiteral("cap-%1").arg(i);
        WebCaptureRequestBody received = WebCaptureRequestBody::fromPayload(capturePayload(id));
        received.payload.blobBase64.reset();
        received.base64Content = QByteArray(cases[i].base64);
        blockingWait(inbox->enqueueCapture(std::move(received)));
        ASSERT_TRUE(waitForIdle());
        const QueuedCapture waiting = state().pending.value(i);
        ASSERT_EQ(waiting.payload.captureID, id);
        ASSERT_EQ(waiting.contentID.has_value(), cases[i].stored.has_value()) << cases[i].base64;
        if (!cases[i].stored) {
            EXPECT_EQ(waiting.payload.blobBase64, QString::fromLatin1(cases[i].base64));
            continue;
        }
        EXPECT_FALSE(waiting.payload.blobBase64.has_value());
        QFile stored(QDir(contentFolder()).filePath(waiting.contentID->toString() + ".content"));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), *cases[i].stored) << cases[i].base64;
    }
}

TEST_F(CaptureInboxTest, content_received_as_request_bytes_that_cannot_be_stored_stays_as_its_text) {
    importer.libraryOpen = false;
    QFile blocker(contentFolder()); // a file where the content folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WebCaptureRequestBody received =
        WebCaptureRequestBody::fromPayload(capturePayload(QStringLiteral("cap-1")));
    received.payload.blobBase64.reset();
    received.base64Content = QByteArray("aGVsbG8=");
    ConsoleCapture console;
    blockingWait(inbox->enqueueCapture(std::move(received)));
    ASSERT_TRUE(waitForIdle());
    const QueuedCapture waiting = state().pending.value(0);
    EXPECT_FALSE(waiting.contentID.has_value());
    EXPECT_EQ(waiting.payload.blobBase64, QStringLiteral("aGVsbG8="));
    EXPECT_TRUE(
        console.lines().join('\n').contains(QStringLiteral("Could not store a capture's content apart")));
}
