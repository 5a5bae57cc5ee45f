#include "services/captureinboxservice.h"

#include "platform/apppaths.h"
#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/freememory.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/sentencetext.h"
#include "platform/taskhandle.h"
#include "platform/threadpools.h"
#include "services/captureimporttarget.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvel {

namespace {

// The file carries the content of the captures sent as Base64, so it can be large; beyond this it is not
// read whole.
constexpr qint64 maxStateFileSize = 1LL << 30;
// The mark of an import under way holds one capture's id.
constexpr qint64 maxImportMarkSize = 4096;

bool isStitchFrame(const WebCapturePayload &payload) {
    return payload.clientMeta && payload.clientMeta->stitchGroup && payload.clientMeta->stitchTotal &&
           *payload.clientMeta->stitchTotal >= 2;
}

// A frame's content is held as text, two bytes a character.
qint64 heldBytes(const WebCapturePayload &frame) {
    return frame.blobBase64 ? frame.blobBase64->size() * qint64(sizeof(QChar)) : 0;
}

// A pending capture's content is held as text, and once more as the state file's text kept for the next
// save, a byte a character.
qint64 pendingHeldBytes(const WebCapturePayload &payload) {
    return payload.blobBase64 ? payload.blobBase64->size() * qint64(sizeof(QChar) + 1) : 0;
}

qint64 pendingHeldBytes(const WebCaptureRequestBody &capture) {
    if (capture.base64Content)
        return capture.base64Content->size() * qint64(sizeof(QChar) + 1);
    return pendingHeldBytes(capture.payload);
}

qint64 heldBytes(const QList<WebCapturePayload> &frames) {
    qint64 bytes = 0;
    for (const WebCapturePayload &frame : frames)
        bytes += heldBytes(frame);
    return bytes;
}

CaptureEnqueueResult result(CaptureEnqueueStatus status, const QString &captureID, QString message,
                            std::optional<WebCaptureErrorCode> code = std::nullopt) {
    return CaptureEnqueueResult{status, captureID, std::move(message), code};
}

// Painting a tall page takes seconds and a canvas of up to 512 MiB: one stitch at a time, away from the
// inbox, which meanwhile answers other captures and goes on importing.
QThreadPool &stitchQueue() {
    static QThreadPool *pool = newSerialThreadPool(QStringLiteral("tarvel.capture.stitch"));
    return *pool;
}

// Imports the capture; when its import may have happened already (`importedSince`: no earlier than
// then), the library's asset from that import stands for the outcome instead of a second copy.
QCoro::Task<CaptureImportResult> importUnlessImported(CaptureImportTarget *importer,
                                                      WebCapturePayload payload,
                                                      std::optional<QDateTime> importedSince) {
    if (importedSince) {
        QCoro::Task<std::optional<Asset>> finding = importer->findImportedCapture(payload, *importedSince);
        std::optional<Asset> earlier = co_await finding;
        if (earlier) {
            Console::print(QStringLiteral("♻️ Capture ") + payload.captureID +
                           QStringLiteral(" was imported before the app stopped; marked as processed"));
            co_return std::move(*earlier);
        }
    }
    QCoro::Task<CaptureImportResult> importing = importer->importCapturePayload(std::move(payload));
    CaptureImportResult imported = co_await importing;
    co_return imported;
}

QString inboxText(const char *text) {
    return QCoreApplication::translate("CaptureInboxService", text);
}

// How the user knows the capture: its page's title, else its address, shortened to fit a sentence.
QString pageName(const WebCapturePayload &payload) {
    constexpr qsizetype longest = 120;
    QString name;
    for (const std::optional<QString> &candidate : {payload.pageTitle, payload.pageURL, payload.mediaURL}) {
        if (candidate && !candidate->trimmed().isEmpty()) {
            name = candidate->simplified();
            break;
        }
    }
    if (name.isEmpty())
        return inboxText("A captured page");
    if (name.size() <= longest)
        return name;
    QString shortened = name.left(longest - 1);
    if (shortened.back().isHighSurrogate())
        shortened.chop(1);
    return shortened + QChar(0x2026);
}

QString contentFolderBeside(const QString &stateFilePath) {
    if (stateFilePath.isEmpty())
        return {};
    return QFileInfo(stateFilePath).dir().filePath(CaptureInboxContentStore::folderName());
}

} // namespace

QString CaptureInboxService::defaultStateFilePath() {
    const QString folder = AppPaths::applicationSupport();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(CaptureInboxState::fileName());
}

CaptureInboxService::CaptureInboxService(Dependencies dependencies)
    : m_clock(dependencies.clock)
    , m_notifications(dependencies.notifications)
    , m_importer(dependencies.importer)
    , m_stateFilePath(std::move(dependencies.stateFilePath))
    , m_stitch(std::move(dependencies.stitch))
    , m_content(contentFolderBeside(m_stateFilePath))
    , m_mainThreadContext(std::make_unique<QObject>())
    , m_maxHeldFrameBytes(dependencies.maxHeldFrameBytes)
    , m_maxPendingContentBytes(dependencies.maxPendingContentBytes) {
}

CaptureInboxService::~CaptureInboxService() {
    m_actor.stop();
}

QCoro::Task<CaptureEnqueueResult> CaptureInboxService::enqueueCapture(WebCapturePayload payload) {
    return enqueueCapture(WebCaptureRequestBody::fromPayload(std::move(payload)));
}

QCoro::Task<CaptureEnqueueResult> CaptureInboxService::enqueueCapture(WebCaptureRequestBody capture) {
    return m_actor.call(&CaptureInboxService::enqueueOnActor, this, std::move(capture));
}

QCoro::Task<void> CaptureInboxService::startProcessingIfNeeded() {
    return m_actor.call(&CaptureInboxService::startProcessingOnActor, this);
}

QCoro::Task<CaptureInboxState> CaptureInboxService::state() {
    return m_actor.call([this] { return m_state; });
}

QCoro::Task<bool> CaptureInboxService::isProcessing() {
    return m_actor.call([this] { return m_isProcessing; });
}

QCoro::Task<CaptureEnqueueResult> CaptureInboxService::enqueueOnActor(WebCaptureRequestBody capture) {
    loadStateIfNeeded();
    const WebCapturePayload &payload = capture.payload;
    if (const std::optional<WebCaptureContractError> error = capture.validate())
        co_return result(CaptureEnqueueStatus::invalid, payload.captureID, error->message, error->code);

    if (isStitchFrame(payload)) {
        const WebCaptureClientMeta &meta = *payload.clientMeta;
        Console::print(QStringLiteral("🧩 Stitch frame received: group=") + *meta.stitchGroup +
                       QStringLiteral(" index=") + QString::number(meta.stitchIndex.value_or(-1)) +
                       QStringLiteral(" total=") + QString::number(*meta.stitchTotal));
        const QString group = *meta.stitchGroup;
        const qint64 total = *meta.stitchTotal;
        // The stitcher reads the frames' images from their text.
        QCoro::Task<CaptureEnqueueResult> handling =
            handleStitchFrame(std::move(capture).takePayload(), group, total);
        CaptureEnqueueResult handled = co_await handling;
        co_return handled;
    }

    if (isDuplicate(payload.normalizedCaptureID()))
        co_return result(CaptureEnqueueStatus::duplicate, payload.captureID,
                         QStringLiteral("Capture already queued or processed"),
                         WebCaptureErrorCode::duplicate);

    const QString captureID = payload.captureID;
    if (!m_state.pending.isEmpty() &&
        pendingContentBytes() + pendingHeldBytes(capture) > m_maxPendingContentBytes)
        co_return result(CaptureEnqueueStatus::busy, captureID,
                         QStringLiteral("Too many captures are waiting for their import; try again"),
                         WebCaptureErrorCode::internalError);
    m_state.pending.append(
        QueuedCapture{std::move(capture).takePayload(), 0, m_clock.now(), std::nullopt, std::nullopt});
    if (!saveState()) {
        // Answered as kept, it would be lost at the next launch: it is not kept, and the sender tries again.
        m_state.pending.removeLast();
        co_return result(CaptureEnqueueStatus::notSaved, captureID,
                         QStringLiteral("Capture could not be saved; try again"),
                         WebCaptureErrorCode::internalError);
    }
    postInboxDidChange();
    startLoopIfNeeded();
    co_return result(CaptureEnqueueStatus::queued, captureID, QStringLiteral("Capture queued"));
}

bool CaptureInboxService::isDuplicate(const QString &normalizedID) const {
    // The capture under import is still pending, so a second copy sent meanwhile is refused here too.
    if (m_state.processedIDs.contains(normalizedID))
        return true;
    return std::any_of(m_state.pending.cbegin(), m_state.pending.cend(), [&](const QueuedCapture &capture) {
        return capture.payload.normalizedCaptureID() == normalizedID;
    });
}

QCoro::Task<CaptureEnqueueResult> CaptureInboxService::handleStitchFrame(WebCapturePayload payload,
                                                                         QString group, qint64 total) {
    expireStitchGroups();
    const bool isNewGroup = !m_stitchBuffers.contains(group);
    if (isNewGroup)
        m_stitchBuffers.insert(group, StitchBuffer{{}, total, m_clock.now()});
    StitchBuffer &buffer = m_stitchBuffers[group];

    // A frame sent again (the extension retried it) replaces its first copy instead of counting twice,
    // which would complete the group with a frame still missing.
    const std::optional<qint64> index = payload.clientMeta->stitchIndex;
    const auto sameIndex =
        std::find_if(buffer.frames.begin(), buffer.frames.end(), [&](const WebCapturePayload &frame) {
            return index && frame.clientMeta->stitchIndex == index;
        });
    // A frame that completes its page is stitched at once, while its request still counts among the
    // bridge's bodies; one that waits for the rest must fit beside the frames already waiting.
    const bool completes = buffer.frames.size() + (sameIndex == buffer.frames.end() ? 1 : 0) >= total;
    const qint64 replacedBytes = sameIndex != buffer.frames.end() ? heldBytes(*sameIndex) : 0;
    if (!completes && heldFrameBytes() - replacedBytes + heldBytes(payload) > m_maxHeldFrameBytes) {
        if (isNewGroup)
            m_stitchBuffers.remove(group);
        Console::print(QStringLiteral("🧩 Stitch frame not held for group ") + group +
                       QStringLiteral(": too many frames wait for their pages"));
        co_return result(CaptureEnqueueStatus::notSaved, payload.captureID,
                         QStringLiteral("Too many full-page capture frames are waiting; try again"),
                         WebCaptureErrorCode::internalError);
    }
    if (sameIndex != buffer.frames.end())
        *sameIndex = payload;
    else
        buffer.frames.append(payload);

    const qint64 received = buffer.frames.size();
    if (received < total)
        co_return result(CaptureEnqueueStatus::queued, payload.captureID,
                         QStringLiteral("Stitch frame %1/%2 received").arg(received).arg(total));

    const StitchBuffer complete = m_stitchBuffers.take(group);
    Console::print(QStringLiteral("🧩 All %1 frames received for group %2, stitching...")
                       .arg(complete.expectedTotal)
                       .arg(group));
    const qint64 stitchingBytes = heldBytes(complete.frames);
    m_stitchingFrameBytes += stitchingBytes;
    QFuture<Result<WebCapturePayload>> stitching = runOnPool(&stitchQueue(), m_stitch, complete.frames);
    Result<WebCapturePayload> stitched = co_await stitching;
    m_stitchingFrameBytes -= stitchingBytes;
    if (!stitched) {
        Console::print(QStringLiteral("❌ Stitch failed for group ") + group + QStringLiteral(": ") +
                       stitched.error());
        co_return result(CaptureEnqueueStatus::invalid, payload.captureID,
                         QStringLiteral("Stitching failed: ") + stitched.error(),
                         WebCaptureErrorCode::importFailure);
    }
    Console::print(QStringLiteral("✅ Stitch complete: ") + QString::number(stitched->width.value_or(0)) +
                   QChar(0x00D7) + QString::number(stitched->height.value_or(0)));
    QCoro::Task<CaptureEnqueueResult> queueing =
        enqueueOnActor(WebCaptureRequestBody::fromPayload(std::move(*stitched)));
    CaptureEnqueueResult queued = co_await queueing;
    if (queued.status == CaptureEnqueueStatus::notSaved && !m_stitchBuffers.contains(group)) {
        // The extension sends this frame again: the group waits for it, so that it completes the page once
        // more instead of starting a group that never fills.
        StitchBuffer waiting = complete;
        waiting.frames.removeOne(payload);
        m_stitchBuffers.insert(group, waiting);
    }
    co_return queued;
}

void CaptureInboxService::expireStitchGroups() {
    const QDateTime cutoff = m_clock.now().addSecs(-stitchGroupLifetimeSeconds);
    for (auto it = m_stitchBuffers.begin(); it != m_stitchBuffers.end();) {
        if (it->firstReceivedAt < cutoff) {
            Console::print(QStringLiteral("⏰ Stitch group %1 expired (%2/%3 frames)")
                               .arg(it.key())
                               .arg(it->frames.size())
                               .arg(it->expectedTotal));
            it = m_stitchBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

qint64 CaptureInboxService::pendingContentBytes() const {
    qint64 bytes = 0;
    for (const QueuedCapture &capture : m_state.pending)
        bytes += pendingHeldBytes(capture.payload);
    return bytes;
}

qint64 CaptureInboxService::heldFrameBytes() const {
    qint64 bytes = m_stitchingFrameBytes;
    for (const StitchBuffer &buffer : m_stitchBuffers)
        bytes += heldBytes(buffer.frames);
    return bytes;
}

void CaptureInboxService::startProcessingOnActor() {
    loadStateIfNeeded();
    startLoopIfNeeded();
}

void CaptureInboxService::startLoopIfNeeded() {
    if (m_isProcessing || m_state.pending.isEmpty())
        return;
    m_isProcessing = true;
    // Queued behind the running call; it runs on this actor like any other call.
    m_actor.post(&CaptureInboxService::processPendingCaptures, this);
}

QCoro::Task<void> CaptureInboxService::processPendingCaptures() {
    while (true) {
        if (m_state.pending.isEmpty()) {
            stopProcessing();
            co_return;
        }
        // The capture stays first in line, in memory and in every save made meanwhile, until its import
        // has an outcome: a quit or a crash during the import finds it pending at the next launch. Only
        // captures queued meanwhile join the list, behind it.
        QueuedCapture current = m_state.pending.first();
        const bool mayBeImported = m_mayBeImportedID == current.payload.normalizedCaptureID();
        const std::optional<QDateTime> importedSince =
            mayBeImported ? std::optional(current.enqueuedAt) : std::nullopt;

        noteImportBegins();
        CaptureImportTarget *importer = &m_importer;
        const TaskHandle<CaptureImportResult> import =
            startTask(m_mainThreadContext.get(), [importer, payload = current.payload, importedSince] {
                return importUnlessImported(importer, payload, importedSince);
            });
        QCoro::Task<CaptureImportResult> waiting = import.result();
        std::optional<CaptureImportResult> outcome;
        try {
            outcome = co_await waiting;
        } catch (const CancellationError &) {
            // The application is shutting down: the capture stays first in line for the next launch.
        }

        noteImportEnded();
        if (!outcome || outcome->isLibraryUnavailable()) {
            // Not an attempt: the capture waits, unchanged and saved as it was, for a library to open.
            stopProcessing();
            co_return;
        }
        if (mayBeImported)
            m_mayBeImportedID.reset();
        m_state.pending.removeFirst();
        current.unfinishedImports = 0;
        if (outcome->ok()) {
            m_state.processedIDs.insert(current.payload.normalizedCaptureID(), m_clock.now());
            pruneProcessedIDs();
        } else {
            current.attempts += 1;
            current.lastError = outcome->errorMessage();
            if (current.attempts >= maxAttempts)
                failCapture(current, *current.lastError,
                            // One pass: a page's title may itself hold "%2".
                            inboxText("\"%1\" could not be saved after %2 tries: %3.")
                                .arg(pageName(current.payload), QString::number(current.attempts),
                                     withoutFinalStop(*current.lastError)));
            else
                m_state.pending.append(current);
        }
        // The import has happened: a state that cannot be saved now is kept in memory and saved whole next
        // time (a console line).
        saveState();
        postInboxDidChange();
    }
}

void CaptureInboxService::noteImportBegins() {
    // Before a byte of it is decoded: should the import end the application, the next launch finds the mark.
    // A mark of its own, not a count in the file: the file is written whole, and a disk that filled during
    // the import kept the count of an import that had ended, so that a capture that met a full disk twice
    // was set aside as one that had ended the application. Removing the mark needs no space.
    if (m_stateFilePath.isEmpty())
        return;
    const VoidResult marked = fileio::writeFileAtomically(
        importMarkPath(), m_state.pending.first().payload.normalizedCaptureID().toUtf8(), fileio::ownerOnly);
    if (!marked)
        Console::print(QStringLiteral("⚠️ Could not mark the capture import: ") + marked.error());
}

void CaptureInboxService::noteImportEnded() {
    // Only this try's mark goes: the imports the application did not live through are counted in the file.
    if (!m_stateFilePath.isEmpty())
        QFile::remove(importMarkPath());
}

void CaptureInboxService::countImportThatEndedTheApplication() {
    const Result<std::optional<QByteArray>> mark = fileio::readFileIfExists(importMarkPath(), maxImportMarkSize);
    if (!mark || !mark->has_value())
        return;
    const QString captureID = QString::fromUtf8(**mark);
    for (QueuedCapture &capture : m_state.pending) {
        if (capture.payload.normalizedCaptureID() == captureID)
            capture.unfinishedImports += 1;
    }
    // Counted in the file, or counted again at the next launch.
    if (saveState())
        noteImportEnded();
}

QString CaptureInboxService::importMarkPath() const {
    return m_stateFilePath + QStringLiteral(".importing");
}

void CaptureInboxService::setAsideCapturesThatEndedTheApplication() {
    QList<QueuedCapture> kept;
    for (const QueuedCapture &capture : std::as_const(m_state.pending)) {
        if (capture.unfinishedImports < maxUnfinishedImports) {
            kept.append(capture);
            continue;
        }
        Console::print(QStringLiteral("⚠️ Capture ") + capture.payload.captureID +
                       QStringLiteral(" set aside: the application ended during its import ") +
                       QString::number(capture.unfinishedImports) + QStringLiteral(" times"));
        failCapture(capture, QStringLiteral("The application ended while importing it"),
                    inboxText("\"%1\" could not be read: Tarvel stopped while importing it, twice, so it was set aside.")
                        .arg(pageName(capture.payload)));
    }
    if (kept.size() == m_state.pending.size())
        return;
    m_state.pending = kept;
    saveState();
}

void CaptureInboxService::failCapture(const QueuedCapture &capture, const QString &reason, const QString &told) {
    m_state.failed.append(FailedCapture{capture.payload, capture.attempts, m_clock.now(), reason, std::nullopt});
    QVariantMap info{{QStringLiteral("message"), told}};
    if (capture.payload.pageTitle)
        info.insert(QStringLiteral("pageTitle"), *capture.payload.pageTitle);
    if (capture.payload.pageURL)
        info.insert(QStringLiteral("pageURL"), *capture.payload.pageURL);
    m_notifications.post(captureDidFailNotification, nullptr, info);
}

void CaptureInboxService::stopProcessing() {
    m_isProcessing = false;
    postInboxDidChange();
    // The content of the captures received meanwhile, megabytes each, and of their requests is freed: given
    // back rather than kept by the allocator for as long as the application runs.
    returnFreeMemoryToSystem();
}

void CaptureInboxService::pruneProcessedIDs() {
    if (m_state.processedIDs.size() <= maxProcessedIDs)
        return;
    QList<std::pair<QString, QDateTime>> entries;
    entries.reserve(m_state.processedIDs.size());
    for (auto it = m_state.processedIDs.cbegin(); it != m_state.processedIDs.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.second > b.second; });
    entries.resize(maxProcessedIDs);
    m_state.processedIDs.clear();
    for (const auto &[id, date] : entries)
        m_state.processedIDs.insert(id, date);
}

void CaptureInboxService::loadStateIfNeeded() {
    if (m_hasLoadedState)
        return;
    m_hasLoadedState = true;
    if (m_stateFilePath.isEmpty())
        return;
    const Result<std::optional<QByteArray>> data =
        fileio::readFileIfExists(m_stateFilePath, maxStateFileSize);
    if (!data) {
        setAsideUnreadableFile(data.error());
        return;
    }
    if (!data->has_value())
        return;
    Result<CaptureInboxState> loaded = CaptureInboxState::decode(**data);
    if (!loaded) {
        setAsideUnreadableFile(loaded.error());
        return;
    }
    const Result<bool> contentPutBack = m_content.putContentBack(*loaded);
    if (!contentPutBack) {
        setAsideUnreadableFile(contentPutBack.error());
        return;
    }
    m_state = std::move(*loaded);
    countImportThatEndedTheApplication();
    setAsideCapturesThatEndedTheApplication();
    // The capture first in line may have been imported just before the application stopped, with no
    // chance to save that it was.
    if (!m_state.pending.isEmpty())
        m_mayBeImportedID = m_state.pending.first().payload.normalizedCaptureID();
    // The content files go once a state holding their content is on the disk; files no state refers to
    // (a crash came between writing one and saving the state) go at once.
    if (!*contentPutBack || saveState())
        m_content.removeAll();
}

void CaptureInboxService::setAsideUnreadableFile(const QString &reason) {
    const QString asideSuffix =
        QStringLiteral(".unreadable-") + m_clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString asidePath = m_stateFilePath + asideSuffix;
    const QString contentFolder = contentFolderBeside(m_stateFilePath);
    if (QFileInfo::exists(contentFolder))
        QDir().rename(contentFolder, contentFolder + asideSuffix);
    if (QFile::rename(m_stateFilePath, asidePath))
        Console::print(QStringLiteral("⚠️ Capture inbox file could not be read (") + reason +
                       QStringLiteral("); kept as ") + QFileInfo(asidePath).fileName() +
                       QStringLiteral(" and starting empty"));
    else
        Console::print(QStringLiteral("⚠️ Capture inbox file could not be read (") + reason +
                       QStringLiteral(") nor set aside; starting empty"));
}

bool CaptureInboxService::saveState() {
    if (m_stateFilePath.isEmpty())
        return true;
    const QString folder = QFileInfo(m_stateFilePath).absolutePath();
    QDir().mkpath(folder);
    // The pages of the user's captures: the owner's alone. The new file is on the disk when this returns,
    // and so is its name, as a capture is answered as kept only then.
    const VoidResult written = fileio::writeFileAtomically(
        m_stateFilePath, m_stateEncoder.encodeInPieces(m_state), fileio::ownerOnly);
    if (!written) {
        Console::print(QStringLiteral("⚠️ Could not save the capture inbox: ") + written.error());
        return false;
    }
    fileio::syncFolder(folder);
    return true;
}

void CaptureInboxService::postInboxDidChange() {
    m_notifications.post(QStringLiteral("captureInboxDidChange"), nullptr,
                         {{QStringLiteral("pending"), m_state.pending.size()},
                          {QStringLiteral("failed"), m_state.failed.size()}});
}

} // namespace tarvel
