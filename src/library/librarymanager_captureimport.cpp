#include "library/librarymanager.h"

#include "library/capturecontent.h"
#include "library/soundplayer.h"
#include "media/filedigest.h"
#include "platform/console.h"
#include "platform/poolrun.h"
#include "platform/uuid.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

// The import of one capture from the browser extension: content to a file, then the per-file import step
// with the page's address, title and caption. And the look for an import of a capture that already
// happened, whose outcome the capture inbox may not have saved.

namespace tarvel {

namespace {

// Each capture's file gets a folder of its own under a fresh name, so names from the browser never meet:
// a hint that matches another capture's file cannot replace it.
std::optional<QString> makeCaptureFolder() {
    const QString folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral("TarvelCaptureInbox/") + Uuid::create().toString());
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

ImportOptions captureImportOptions(const WebCapturePayload &payload) {
    ImportOptions options;
    if (payload.pageURL) {
        const QUrl page(*payload.pageURL, QUrl::StrictMode);
        if (page.isValid() && !page.isRelative())
            options.sourceURL = page;
    }
    options.sourceTitle = payload.pageTitle;
    options.notes = payload.caption;
    options.captureMetadata = CaptureImportMetadata{payload.normalizedCaptureID(), payload.captureType,
                                                    payload.capturedAt, payload.siteAdapter};
    return options;
}

// Content the capture inbox decoded into a file stands in for the payload's own.
CaptureImportResult toImportResult(CaptureContent::Outcome outcome) {
    if (auto *error = std::get_if<CaptureImportError>(&outcome))
        return *error;
    return std::get<Error>(std::move(outcome));
}

// The first of `files` whose bytes are those of `file`; -1 when none is. Sizes are compared first, so
// only a file of the same size is read.
qsizetype indexOfSameContent(const QString &file, const QStringList &files) {
    const qint64 size = QFileInfo(file).size();
    std::optional<QString> digest;
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (QFileInfo(files[index]).size() != size)
            continue;
        if (!digest)
            digest = md5HexOfFile(file);
        const std::optional<QString> other = md5HexOfFile(files[index]);
        if (digest && other && *digest == *other)
            return index;
    }
    return -1;
}

} // namespace

QCoro::Task<std::optional<Asset>> LibraryManager::findImportedCapture(WebCapturePayload payload,
                                                                      QDateTime addedSince) {
    if (!captureImportsReady.get() || !currentLibrary.get())
        co_return std::nullopt;
    const OptionalUrl source = captureImportOptions(payload).sourceURL;
    QList<Asset> candidates;
    QStringList candidateFiles;
    for (const Asset &asset : assets.get()) {
        if (asset.sourceURL != source || asset.dateAdded < addedSince)
            continue;
        if (const std::optional<QUrl> file = assetFileURL(asset)) {
            candidates.append(asset);
            candidateFiles.append(file->toLocalFile());
        }
    }
    if (candidates.isEmpty())
        co_return std::nullopt;

    const std::optional<QString> folder = makeCaptureFolder();
    if (!folder)
        co_return std::nullopt;
    const auto removeFolder = qScopeGuard([path = *folder] { QDir(path).removeRecursively(); });
    const QPointer<LibraryManager> self(this);
    QCoro::Task<CaptureContent::Outcome> materializing = CaptureContent::materialize(payload, *folder, {});
    const CaptureContent::Outcome content = co_await materializing;
    const QString *file = std::get_if<QString>(&content);
    if (!self || !file)
        co_return std::nullopt;
    QFuture<qsizetype> comparing = runOnPool(&indexOfSameContent, *file, candidateFiles);
    const qsizetype match = co_await comparing;
    if (match < 0)
        co_return std::nullopt;
    co_return candidates[match];
}

QCoro::Task<CaptureImportResult> LibraryManager::importCapturePayload(WebCapturePayload payload) {
    if (!captureImportsReady.get() || !currentLibrary.get())
        co_return CaptureImportError::libraryUnavailable();
    if (const std::optional<WebCaptureContractError> invalid = payload.validate())
        co_return CaptureImportError::invalidPayload(invalid->message);

    const std::optional<QString> folder = makeCaptureFolder();
    if (!folder)
        co_return Error{QStringLiteral("Could not create the temporary capture folder")};
    // Whatever happens below, the capture's file and folder go when the import ends.
    const auto removeFolder = qScopeGuard([path = *folder] { QDir(path).removeRecursively(); });

    const QPointer<LibraryManager> self(this);
    QCoro::Task<CaptureContent::Outcome> materializing = CaptureContent::materialize(payload, *folder, {});
    CaptureContent::Outcome content = co_await materializing;
    if (!self)
        co_return CaptureImportError::libraryUnavailable();
    const QString *file = std::get_if<QString>(&content);
    if (!file)
        co_return toImportResult(std::move(content));

    QCoro::Task<Result<Asset>> importing =
        importAsset(QUrl::fromLocalFile(*file), captureImportOptions(payload), false);
    const Result<Asset> imported = co_await importing;
    if (!self)
        co_return CaptureImportError::libraryUnavailable();
    if (!imported) {
        // A library that closed or stopped taking captures meanwhile is no fault of the capture: it is
        // tried again once a library is ready.
        if (!captureImportsReady.get() || !currentLibrary.get())
            co_return CaptureImportError::libraryUnavailable();
        co_return Error{imported.error()};
    }

    if (librarySettings.get().enableAITagging) {
        enqueueVisionProcessing({imported->id});
        m_visionQueue.startCaptureProcessingWatchdog(imported->id);
    }
    m_importServices.sounds().play(SoundEvent::importComplete);
    Console::print(QStringLiteral("✅ Imported capture payload ") + payload.captureID);
    co_return *imported;
}

} // namespace tarvel
