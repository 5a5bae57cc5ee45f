/*
 * Runs the capture inbox over a state file in a temporary folder with a scripted importer, and
 * checks its answers, its state in memory and the bytes it leaves on disk. A capture goes in
 * through the enqueue call, is saved as pending, and then leaves the queue as processed or, after
 * three failed attempts, as failed. Closing the fake library holds captures in pending, so a test
 * can queue several or read the file before it opens the library and starts the inbox again.
 * Building a new inbox over the same folder plays the next launch. The last test posts captures
 * over HTTP through a bridge while the state cannot be written.
 */
#include "services/captureinboxservice.h"

#include "capturetestsupport.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/fileio.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/capturebridgeservice.h"
#include "services/inferencetestenvironment.h"
#include "support/filemode.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Gives each test its own folder, clock and importer, so no state passes from one test to the
// next. The inbox is the last member and so is destroyed first, before the clock, notification
// centre and importer it was given and before the folder with its file is removed.
class CaptureInboxTest : public ::testing::Test {
protected:
    CaptureInboxTest() { restart(); }

    // Plays a new launch: what the new inbox knows, it has from the files in the folder. The old
    // inbox is destroyed first, because the assignment alone would build the new one while the old
    // one still lived, and two inboxes would share one state file.
    void restart() {
        inbox.reset();
        inbox = std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{clock, notifications, importer, statePath()});
    }

    QString statePath() const { return folder.filePath(QStringLiteral("capture-inbox-state.json")); }
    QString contentFolder() const { return folder.filePath(QStringLiteral("capture-inbox-content")); }
    QStringList contentFiles() const { return QDir(contentFolder()).entryList(QDir::Files); }
    // A file that is missing or cannot be opened reads as empty, so a test that relies on there
    // being a file has to check for that itself.
    QByteArray stateFile() const {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT leaves this helper, not the test that called it. A test that must not go on
    // without the file wraps the call in ASSERT_NO_FATAL_FAILURE.
    void writeStateFile(const QByteArray &data) {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // The application ends during the next import: the inbox is started again over its file as the end
    // left it.
    void crashDuringNextImport() {
        // Both files are read from inside the import, when the state still lists the capture as
        // pending and the mark file beside it says that an import is under way. Once the import
        // has ended they would no longer show that moment.
        QByteArray leftByCrash;
        QByteArray markLeftByCrash;
        const QString markPath = statePath() + QStringLiteral(".importing");
        importer.whileImporting = [&] {
            leftByCrash = stateFile();
            QFile mark(markPath);
            if (mark.open(QIODevice::ReadOnly))
                markLeftByCrash = mark.readAll();
        };
        // The import ends there, the capture untouched, as though the application had.
        importer.results.push_front(CaptureImportError::libraryUnavailable());
        // The inbox may still be working when this returns, so the copies are complete only after
        // the wait for idle.
        blockingWait(inbox->startProcessingIfNeeded());
        ASSERT_TRUE(waitForIdle());
        // The hook refers to the two local arrays by reference, so it is taken off before they go
        // out of scope.
        importer.whileImporting = {};
        // Empty copies would mean that no import ran or that its files were not there, and the
        // restart below would then prove nothing.
        ASSERT_FALSE(leftByCrash.isEmpty());
        ASSERT_FALSE(markLeftByCrash.isEmpty());
        // The inbox goes before its files are put back: what the next one reads must be the
        // copies, not anything the old one wrote after them.
        inbox.reset();
        ASSERT_NO_FATAL_FAILURE(writeStateFile(leftByCrash));
        ASSERT_TRUE(fileio::writeFileAtomically(markPath, markLeftByCrash));
        restart();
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

const QString &captureIDOf(const WebCapturePayload &payload) {
    return payload.captureID;
}

const QString &captureIDOf(const QueuedCapture &capture) {
    return capture.payload.captureID;
}

// Keeps the order of the list, so comparing the result also checks the order of captures. It
// serves imported payloads and queued captures alike through the two overloads above.
template <typename Item> QStringList idsOf(const QList<Item> &items) {
    QStringList ids;
    for (const Item &item : items)
        ids.append(captureIDOf(item));
    return ids;
}

// A failure that counts as an attempt: three of them and the capture is given up. A library that
// is not available is different, as it leaves the attempts at 0 and the capture where it was.
CaptureImportResult failedImport() {
    return CaptureImportError::decodeFailure();
}

} // namespace

// Nothing starts the inbox here: queueing a capture is enough to have it imported. The answer says
// queued, not imported, since the import's outcome is no part of it.
TEST_F(CaptureInboxTest, queues_a_capture_saves_it_and_imports_it) {
    const CaptureEnqueueResult queued = enqueue(capturePayload(QStringLiteral("cap-1")));
    EXPECT_EQ(queued, (CaptureEnqueueResult{CaptureEnqueueStatus::queued, QStringLiteral("cap-1"),
                                            QStringLiteral("Capture queued"), std::nullopt}));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(idsOf(importer.imported), QStringList{"cap-1"});
    const CaptureInboxState after = state();
    EXPECT_TRUE(after.pending.isEmpty());
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("cap-1")));
    // Mode 0600 lets the owner alone read and write the file, which holds page addresses and the
    // content of captures.
    EXPECT_EQ(fileMode(statePath()), std::optional<mode_t>(0600));
}

// The payload has no media address either, so without its Base64 text there is nothing to import.
// The check comes before any saving, which is why the state file is not even created.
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
    // The closed library keeps the first capture pending, so the first repeat is compared with the
    // queue. After the import below, the next one is compared with the processed ids.
    importer.libraryOpen = false;
    ASSERT_EQ(enqueue(capturePayload(QStringLiteral("ABC-1 "))).status, CaptureEnqueueStatus::queued);
    ASSERT_TRUE(waitForIdle());
    // Ids are compared trimmed and in lower case: "ABC-1 " and "\tabc-1" both become "abc-1". The
    // answer still carries the id as it was sent, tab included, while the processed ids hold the
    // normalised form.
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

// While a capture is imported it is still pending, in memory and on disk: a quit or a crash before its
// import ends finds it there at the next launch, and a capture queued meanwhile saves the state with it.
TEST_F(CaptureInboxTest, a_capture_under_import_stays_pending_and_a_repeat_of_it_is_a_duplicate) {
    // What the importer saw from within its first import, kept to be checked once the inbox has
    // moved on.
    struct DuringImport {
        std::optional<CaptureEnqueueResult> repeat;
        QStringList pending, pendingOnDisk;
    };
    std::optional<DuringImport> seen;
    // Calls back into the inbox that is waiting for it. This ends only if queueing does not wait
    // for the running import; otherwise the import and the inbox would wait for each other without
    // end.
    struct ImporterThatReposts final : CaptureImportTarget {
        CaptureInboxService *inbox = nullptr;
        QString statePath;
        std::optional<DuringImport> *seen = nullptr;
        QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override {
            // Only the first import looks and posts. The import of cap-2 finds the value set and
            // simply succeeds; without this check it would post again and overwrite what was seen.
            if (!seen->has_value()) {
                DuringImport during;
                // The extension sends the same capture again, content and all, and then the next one.
                QCoro::Task<CaptureEnqueueResult> again = inbox->enqueueCapture(capturePayload(payload.captureID));
                during.repeat = co_await again;
                QCoro::Task<CaptureEnqueueResult> next = inbox->enqueueCapture(capturePayload(QStringLiteral("cap-2")));
                co_await next;
                QCoro::Task<CaptureInboxState> state = inbox->state();
                during.pending = idsOf((co_await state).pending);
                // The file is read while cap-1 is still under import. Saving cap-2 has rewritten
                // it by then, and that save must not have dropped cap-1.
                QFile file(statePath);
                if (file.open(QIODevice::ReadOnly))
                    during.pendingOnDisk = idsOf(CaptureInboxState::decode(file.readAll())->pending);
                *seen = during;
            }
            Asset asset;
            co_return asset;
        }
        QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload, QDateTime) override {
            co_return std::nullopt;
        }
    } reposting;
    // A file of its own keeps this inbox apart from the fixture's, which lives on beside it.
    const QString statePath = folder.filePath(QStringLiteral("own.json"));
    CaptureInboxService own({clock, notifications, reposting, statePath});
    // Inbox and importer need each other, so the importer gets its pointers after both exist and
    // before the first capture can reach it.
    reposting.inbox = &own;
    reposting.statePath = statePath;
    reposting.seen = &seen;
    blockingWait(own.enqueueCapture(capturePayload(QStringLiteral("cap-1"))));
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->repeat->status, CaptureEnqueueStatus::duplicate);
    EXPECT_EQ(seen->pending, (QStringList{"cap-1", "cap-2"}));
    EXPECT_EQ(seen->pendingOnDisk, (QStringList{"cap-1", "cap-2"}));
    // Idle comes only after cap-2, queued during the first import, has been imported too, with no
    // further call to start the inbox.
    ASSERT_TRUE(waitUntil([&] { return !blockingWait(own.isProcessing()); }));
    EXPECT_TRUE(blockingWait(own.state()).pending.isEmpty()) << "both imported";
}

TEST_F(CaptureInboxTest, a_failed_capture_is_retried_behind_the_others_and_given_up_after_three_attempts) {
    // With the library closed both captures are queued before either import begins. Otherwise a
    // could use up its attempts before b arrived, and the order would prove nothing.
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("a")));
    enqueue(capturePayload(QStringLiteral("b")));
    ASSERT_TRUE(waitForIdle());
    importer.libraryOpen = true;

    QList<QVariantMap> changes;
    QObject observer;
    notifications.observe(QStringLiteral("captureInboxDidChange"), &observer,
                          [&](const Notification &notification) { changes.append(notification.userInfo); });
    // Results are used up in the order of the calls: a fails and goes behind b, b is imported,
    // then a, alone in the queue, fails a second and a third time. That gives the order a, b, a, a
    // checked below.
    importer.results = {failedImport(), CaptureImportResult(Asset{}), failedImport(), failedImport()};
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(idsOf(importer.imported), (QStringList{"a", "b", "a", "a"}));
    const CaptureInboxState after = state();
    EXPECT_TRUE(after.pending.isEmpty());
    ASSERT_EQ(after.failed.size(), 1);
    EXPECT_EQ(after.failed[0].attempts, 3);
    EXPECT_EQ(after.failed[0].errorMessage, QStringLiteral("Failed to decode capture content"));
    // Change notifications can arrive after the inbox has become idle, so the test waits for the
    // one that reports the failed capture before it looks at its other numbers.
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty() && changes.last().value("failed").toInt() == 1; }));
    EXPECT_EQ(changes.last().value("pending").toInt(), 0);

    // Given up for good: the same id may come again.
    EXPECT_EQ(enqueue(capturePayload(QStringLiteral("a"))).status, CaptureEnqueueStatus::queued);
}

// An import that fails as imports fail, the application living through it, clears the marks of those it did
// not live through: a capture whose import crashed the application once, then failed, then crashed it again
// has ended it once since its last outcome, and is imported once more rather than set aside.
TEST_F(CaptureInboxTest, an_ordinary_failure_does_not_count_towards_setting_a_capture_aside) {
    importer.libraryOpen = false;
    ASSERT_EQ(enqueue(capturePayload(QStringLiteral("a"))).status, CaptureEnqueueStatus::queued);
    ASSERT_TRUE(waitForIdle());
    importer.libraryOpen = true;

    // The first crash: the new inbox starts with the capture pending and one mark against it.
    ASSERT_NO_FATAL_FAILURE(crashDuringNextImport());
    // The decode failure is an outcome the application lives through, and puts the capture back in
    // the queue with one attempt used. The unavailable library then ends the round, so the capture
    // is still pending for the second crash.
    importer.results = {failedImport(), CaptureImportError::libraryUnavailable()};
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    ASSERT_NO_FATAL_FAILURE(crashDuringNextImport());

    // No scripted result is left, and the fake importer then succeeds. Had the first mark outlived
    // the failure, the capture would have two against it here and end up in failed without being
    // imported.
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    const CaptureInboxState after = state();
    EXPECT_TRUE(after.failed.isEmpty());
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("a")));
}

// Having no library is no fault of the capture, so waiting for one costs no attempt and records no
// error. Otherwise three starts without a library would be enough to give it up.
TEST_F(CaptureInboxTest, without_a_library_a_capture_waits_unchanged_and_survives_a_restart) {
    importer.libraryOpen = false;
    enqueue(capturePayload(QStringLiteral("cap-1")));
    ASSERT_TRUE(waitForIdle());
    CaptureInboxState waiting = state();
    ASSERT_EQ(waiting.pending.size(), 1);
    EXPECT_EQ(waiting.pending[0].attempts, 0);
    EXPECT_FALSE(waiting.pending[0].lastError.has_value());

    // Only the file carries the capture over to the new inbox. Starting it is then enough, with
    // nothing sent again.
    restart();
    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded()); // a library opened
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(idsOf(importer.imported), QStringList{"cap-1"});
    EXPECT_TRUE(state().pending.isEmpty());
}

TEST_F(CaptureInboxTest, the_state_file_holds_each_capture_with_its_content_and_saves_identically) {
    importer.libraryOpen = false;
    WebCapturePayload payload = capturePayload(QStringLiteral("cap-1"));
    payload.pageTitle = QStringLiteral("Page");
    enqueue(payload);
    ASSERT_TRUE(waitForIdle());
    const QByteArray saved = stateFile();
    const Result<CaptureInboxState> read = CaptureInboxState::decode(saved);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->pending.value(0).payload, payload);
    // Decoding and encoding again gives the same bytes, so reading the file at launch and saving
    // it unchanged does not alter it.
    EXPECT_EQ(read->encode(), saved);
    // The lists have a fixed order in the text, and a value that is not set is left out rather
    // than written as null. The content is inside the file itself, so neither a content id nor a
    // content folder appears.
    EXPECT_TRUE(saved.indexOf("\"failed\"") < saved.indexOf("\"pending\""));
    EXPECT_FALSE(saved.contains("lastError"));
    EXPECT_FALSE(saved.contains("contentID"));
    EXPECT_FALSE(QFile::exists(contentFolder()));
}

// Valid JSON is not enough: a state without its processed ids is refused as a whole. The file is
// renamed rather than replaced, so the next save cannot destroy what it held.
TEST_F(CaptureInboxTest, an_unreadable_state_file_is_kept_aside_not_overwritten) {
    inbox.reset();
    QFile broken(statePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"pending": [], "failed": []})"); // processedIDs missing
    broken.close();
    restart();
    // Begun after the restart and still in time for the message, because the inbox does not report
    // the file until it is first used, here by the enqueue call.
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
    // The ids are one second apart, starting a year before the clock's time, so old-0 is the
    // oldest and the id imported below is newer than all of them.
    for (int i = 0; i < CaptureInboxService::maxProcessedIDs; ++i)
        full.processedIDs.insert(QStringLiteral("old-%1").arg(i), clock.now().addYears(-1).addSecs(i));
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(full.encode());
    file.close();
    restart();

    enqueue(capturePayload(QStringLiteral("new")));
    ASSERT_TRUE(waitForIdle());
    // One id more than the limit makes 5001, and one must go. It is old-0, the oldest by time;
    // old-4999, the newest of the old ones, stays beside the new id.
    const CaptureInboxState after = state();
    EXPECT_EQ(after.processedIDs.size(), CaptureInboxService::maxProcessedIDs);
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("new")));
    EXPECT_FALSE(after.processedIDs.contains(QStringLiteral("old-0")));
    EXPECT_TRUE(after.processedIDs.contains(QStringLiteral("old-4999")));
}

TEST_F(CaptureInboxTest, base64_content_stays_in_the_state_file_until_imported_and_when_given_up) {
    importer.libraryOpen = false;
    // The first byte, 0x89, is not ASCII, so the comparison of the imported content below covers
    // bytes that are not plain text.
    const QByteArray kept("\x89PNG pretend image bytes", 24);
    const QByteArray givenUp("other bytes");
    enqueue(capturePayload(QStringLiteral("kept"), QString::fromLatin1(kept.toBase64())));
    enqueue(capturePayload(QStringLiteral("given-up"), QString::fromLatin1(givenUp.toBase64())));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(stateFile().contains(kept.toBase64()));
    EXPECT_TRUE(stateFile().contains(givenUp.toBase64()));

    importer.libraryOpen = true;
    // The first capture is imported at once. The second fails three times in a row, being alone in
    // the queue by then, so its bytes appear three times in what the importer received.
    importer.results = {CaptureImportResult(Asset{}), failedImport(), failedImport(), failedImport()};
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(importer.importedContent, (QList<QByteArray>{kept, givenUp, givenUp, givenUp}));
    // An imported capture's content leaves the file, since only its id is still needed. The
    // content of a given-up capture stays, as the inbox's copy of it, and the restart below shows
    // that it can be read back.
    EXPECT_FALSE(stateFile().contains(kept.toBase64()));
    EXPECT_TRUE(stateFile().contains(givenUp.toBase64()));
    restart();
    blockingWait(inbox->startProcessingIfNeeded());
    EXPECT_EQ(state().failed.value(0).payload.blobBase64, QString::fromLatin1(givenUp.toBase64()));
}

// The bridge hands over content as the request's bytes; the inbox keeps it as the capture's text, written
// into the file as the whole state's encoding writes it, whatever the text holds.
TEST_F(CaptureInboxTest, content_received_as_request_bytes_is_kept_as_its_text) {
    // Some of these would change if the inbox decoded and encoded them again. In "aR==" the R
    // carries spare bits that decoding drops, so it would come back as "aQ==". Others have a
    // length that is no multiple of four, hold blanks, are not Base64 at all, or need escaping in
    // JSON.
    const QList<QByteArray> cases{"aGVsbG8=", "aR==", "a/b+c", "aGVs bG8=\n", "!!!", "qu\"ote\\"};
    // Nothing is imported, so the captures pile up and the capture at position i is the one for
    // case i.
    importer.libraryOpen = false;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString id = QStringLiteral("cap-%1").arg(i);
        WebCaptureRequestBody received = WebCaptureRequestBody::fromPayload(capturePayload(id));
        // The content is present once, as bytes. Left in the payload as well, the text could reach
        // the state by that way and hide a mistake in the handling of the bytes.
        received.payload.blobBase64.reset();
        received.base64Content = cases[i];
        blockingWait(inbox->enqueueCapture(std::move(received)));
        ASSERT_TRUE(waitForIdle());
        const CaptureInboxState now = state();
        EXPECT_EQ(now.pending.value(i).payload.blobBase64, QString::fromLatin1(cases[i])) << cases[i].data();
        // The file must match the encoding of the whole state each time, with the captures of the
        // earlier cases still in it.
        EXPECT_EQ(stateFile(), now.encode()) << cases[i].data();
    }
}

// Earlier versions kept content sent as Base64 decoded in files of their own, which the state named by id.
class EarlierContentFilesTest : public CaptureInboxTest {
protected:
    // Returns the id that a capture must carry for the inbox to find this file. It checks with
    // EXPECT because ASSERT can be used only in functions that return nothing.
    Uuid writeContentFile(const QByteArray &content) {
        const Uuid id = Uuid::create();
        QDir().mkpath(contentFolder());
        QFile file(QDir(contentFolder()).filePath(id.toString() + ".content"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return id;
    }

    // A state of that form: a pending and a failed capture whose content is in files.
    CaptureInboxState earlierState() {
        // Building this state also writes two content files, under new ids with each call, so a
        // test calls it once and keeps the result if it needs the ids.
        CaptureInboxState earlier;
        WebCapturePayload a = capturePayload(QStringLiteral("a"));
        a.blobBase64.reset();
        WebCapturePayload b = capturePayload(QStringLiteral("b"));
        b.blobBase64.reset();
        earlier.pending.append(
            QueuedCapture{a, 1, captureTime(), QStringLiteral("Earlier error"), writeContentFile("aaa")});
        earlier.failed.append(
            FailedCapture{b, 3, captureTime(), QStringLiteral("Gave up"), writeContentFile("bbb")});
        earlier.processedIDs.insert(QStringLiteral("done"), captureTime());
        return earlier;
    }

    // The text of that form: each capture names its content file.
    static QByteArray earlierText(const CaptureInboxState &earlier) {
        QJsonObject object = earlier.toJson();
        for (const QString &list : {QStringLiteral("pending"), QStringLiteral("failed")}) {
            QJsonArray captures = object.value(list).toArray();
            // JSON arrays and objects are values in Qt: the capture is a copy, and must be put
            // back into its array, and the array into the object, or the added id would be lost.
            QJsonObject capture = captures[0].toObject();
            const std::optional<Uuid> id =
                list == QLatin1String("pending") ? earlier.pending[0].contentID : earlier.failed[0].contentID;
            capture.insert(QStringLiteral("contentID"), id->toString());
            captures[0] = capture;
            object.insert(list, captures);
        }
        return QJsonDocument(object).toJson();
    }
};

TEST_F(EarlierContentFilesTest, their_content_is_put_back_into_the_file_and_the_content_files_go) {
    inbox.reset();
    writeStateFile(earlierText(earlierState()));
    restart();
    // Holds capture a in pending, so the converted state can be compared before an import changes
    // it.
    importer.libraryOpen = false;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());

    CaptureInboxState expected;
    // YWFh is the Base64 text of aaa, and YmJi that of bbb. Attempts, times and errors are carried
    // over as they were, and the content ids are gone.
    expected.pending.append(QueuedCapture{capturePayload(QStringLiteral("a"), QStringLiteral("YWFh")), 1,
                                          captureTime(), QStringLiteral("Earlier error"), std::nullopt});
    expected.failed.append(FailedCapture{capturePayload(QStringLiteral("b"), QStringLiteral("YmJi")), 3,
                                         captureTime(), QStringLiteral("Gave up"), std::nullopt});
    expected.processedIDs.insert(QStringLiteral("done"), captureTime());
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(stateFile(), expected.encode());
    EXPECT_FALSE(QFile::exists(contentFolder()));

    importer.libraryOpen = true;
    blockingWait(inbox->startProcessingIfNeeded());
    ASSERT_TRUE(waitForIdle());
    // The importer receives the three bytes the content file held, so the way through Base64 text
    // and back has changed nothing.
    EXPECT_EQ(importer.importedContent, QList<QByteArray>{"aaa"});
}

TEST_F(EarlierContentFilesTest, a_missing_content_file_keeps_the_state_and_its_files_aside) {
    inbox.reset();
    const CaptureInboxState earlier = earlierState();
    // Only the failed capture loses its content. The pending one could still be read, yet the
    // state is taken whole or not at all.
    QFile::remove(QDir(contentFolder()).filePath(earlier.failed[0].contentID->toString() + ".content"));
    const QByteArray text = earlierText(earlier);
    writeStateFile(text);
    restart();
    ConsoleCapture console;
    blockingWait(inbox->startProcessingIfNeeded());
    // The inbox goes on with an empty state rather than with the half that could be read. Both
    // captures remain in the files set aside.
    EXPECT_EQ(state(), CaptureInboxState{});
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("capture-inbox-state.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
    // The folder is moved aside together with the state, because the ids in that text lead nowhere
    // without the files they name.
    EXPECT_EQ(QDir(folder.path())
                  .entryList({QStringLiteral("capture-inbox-content.unreadable-*")}, QDir::Dirs)
                  .size(),
              1);
    EXPECT_TRUE(console.lines().join('\n').contains(QStringLiteral("Capture inbox file could not be read")));
}

// Only files of the inbox's own naming are removed: a name check that let anything ending in ".content"
// through would take the user's own file with it.
TEST_F(EarlierContentFilesTest, only_files_named_as_the_inbox_names_them_are_removed) {
    inbox.reset();
    writeStateFile(earlierText(earlierState()));
    // No capture names this third file, but its name is an id followed by .content, so it goes
    // with the two whose content was taken in.
    writeContentFile("left by a crash");
    for (const QString &name : {QStringLiteral("notes.content"), QStringLiteral("notes.txt")}) {
        QFile file(QDir(contentFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    restart();
    blockingWait(inbox->startProcessingIfNeeded());
    // The folder itself stays, as it is not empty. The list comes sorted by name, which fixes the
    // order compared here.
    EXPECT_EQ(contentFiles(), (QStringList{"notes.content", "notes.txt"}));
}

TEST_F(EarlierContentFilesTest, an_unreadable_state_file_keeps_its_content_files_aside_with_it) {
    inbox.reset();
    // Called only for the two content files it writes. The state that names them is dropped, as
    // the text below cannot be read.
    earlierState();
    writeStateFile("{ not json");
    restart();
    enqueue(capturePayload(QStringLiteral("cap-2")));
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("capture-inbox-content.unreadable-*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    // Both files are still there, although no readable state says which captures they belong to.
    EXPECT_EQ(QDir(folder.filePath(aside[0])).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFile::exists(contentFolder()));
}

// The support folder cannot be written (made so in ways that hold for every user, root included): a
// capture posted then is answered with an error so that the extension sends it again, and is not kept;
// what was saved before is still there after a restart, and no file is left half-written.
TEST_F(CaptureInboxTest, a_capture_that_cannot_be_saved_is_answered_with_an_error_and_nothing_is_lost) {
    // Each way of blocking comes with the step that undoes it, so one sequence of checks serves
    // both. The obstacle's description tells which case a failed check belongs to.
    struct Case {
        const char *obstacle;
        std::function<void(const QString &supportFolder, const QString &stateFile)> block;
        std::function<void(const QString &supportFolder, const QString &stateFile)> unblock;
    };
    const QList<Case> cases{
        {"a file where the support folder goes",
         [](const QString &support, const QString &) {
             // The folder moves away with the saved file in it and a plain file takes its name. A
             // path that leads through a plain file cannot be opened, whoever asks.
             QDir().rename(support, support + ".away");
             QFile blocker(support);
             blocker.open(QIODevice::WriteOnly);
         },
         [](const QString &support, const QString &) {
             QFile::remove(support);
             QDir().rename(support + ".away", support);
         }},
        {"a folder where the state file goes",
         [](const QString &, const QString &stateFile) {
             // The folder stays writable here, so a save can get as far as a new file beside the
             // old one and fail only at the state file's own name, as a file cannot replace a
             // folder. The listing further down would show such a leftover.
             QFile::rename(stateFile, stateFile + ".away");
             QDir().mkdir(stateFile);
         },
         [](const QString &, const QString &stateFile) {
             QDir().rmdir(stateFile);
             QFile::rename(stateFile + ".away", stateFile);
         }},
    };
    const QByteArray token = "inbox-test-token";
    const auto post = [&](CaptureBridgeService &bridge, const QString &id) {
        const QByteArray body = QJsonDocument(capturePayload(id).toJson()).toJson(QJsonDocument::Compact);
        return exchange(bridge.listeningPort(),
                        httpRequest("POST", "/capture", body, {"Authorization: Bearer " + token}));
    };
    importer.libraryOpen = false;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        const QString support = folder.filePath(QStringLiteral("support-%1").arg(i));
        const QString stateFile = QDir(support).filePath(QStringLiteral("capture-inbox-state.json"));
        // Each case has an inbox of its own over a folder that does not exist yet. The first save
        // has to create it.
        auto own = std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{clock, notifications, importer, stateFile});
        const auto bridgeOver = [&](CaptureInboxService &inbox) {
            auto bridge = std::make_unique<CaptureBridgeService>(
                CaptureBridgeService::Dependencies{clock,
                                                   notifications,
                                                   inbox,
                                                   [] { return HealthSnapshot{}; },
                                                   [] { return false; },
                                                   QString(),
                                                   {}});
            bridge->startBridge(freeLoopbackPort(), QString::fromLatin1(token));
            return bridge;
        };
        auto bridge = bridgeOver(*own);
        ASSERT_EQ(post(*bridge, QStringLiteral("saved")).status, 202) << test.obstacle;
        // With the inbox idle, the text read next is the last thing it wrote, and no save is under
        // way when the obstacle goes up.
        ASSERT_TRUE(waitUntil([&] { return !blockingWait(own->isProcessing()); }));
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray savedText = file.readAll();
        file.close();

        test.block(support, stateFile);
        ConsoleCapture console;
        const ReceivedReply refused = post(*bridge, QStringLiteral("refused"));
        EXPECT_EQ(refused.status, 500) << test.obstacle;
        EXPECT_EQ(QJsonDocument::fromJson(refused.body).object(),
                  (QJsonObject{{"ok", false},
                               {"status", "error"},
                               {"message", "Capture could not be saved; try again"},
                               {"errorCode", "INTERNAL_ERROR"}}))
            << test.obstacle;
        EXPECT_TRUE(console.lines().join('\n').contains(QStringLiteral("Could not save the capture inbox")));
        // The refused capture must be gone from memory too. If it stayed pending there, sending it
        // again would be answered as a duplicate though it was never saved.
        EXPECT_EQ(idsOf(blockingWait(own->state()).pending), QStringList{"saved"}) << test.obstacle;
        test.unblock(support, stateFile);

        // Hidden entries are listed as well, so that a temporary file whose name starts with a dot
        // would be seen.
        EXPECT_EQ(QDir(support).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"capture-inbox-state.json"})
            << test.obstacle;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), savedText) << test.obstacle;
        file.close();

        // The bridge was given the inbox by reference, so it goes before that inbox is replaced.
        bridge.reset();
        own = std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{clock, notifications, importer, stateFile});
        bridge = bridgeOver(*own);
        EXPECT_EQ(post(*bridge, QStringLiteral("refused")).status, 202) << test.obstacle; // sent again
        // The capture saved before the obstacle was read back from the file, and the one sent
        // again stands behind it.
        EXPECT_EQ(idsOf(blockingWait(own->state()).pending), (QStringList{"saved", "refused"}))
            << test.obstacle;
        bridge.reset();
    }
}
