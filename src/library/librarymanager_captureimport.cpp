#include "library/librarymanager.h"

#include "library/capturecontent.h"
#include "library/capturefolders.h"
#include "library/soundplayer.h"
#include "platform/console.h"
#include "platform/uuid.h"
#include "storage/databasemanager.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>

// The import of one capture from the browser extension: content to a file, then the per-file import step
// with the page's address, title and caption. And the look for an import of a capture that already
// happened, whose outcome the capture inbox may not have saved.

namespace tarvel {

namespace {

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

} // namespace

QCoro::Task<std::optional<Asset>> LibraryManager::findImportedCapture(WebCapturePayload payload,
                                                                      QDateTime addedSince) {
    if (!captureImportsReady.get() || !currentLibrary.get())
        co_return std::nullopt;
    // By the capture's id, stored with the asset in the row's own transaction: the import may have resized
    // or re-encoded the copy, and another capture of the same page may hold the same picture.
    const QPointer<LibraryManager> self(this);
    QCoro::Task<Result<QList<Uuid>>> looking = m_database.assetsOfCapture(payload.normalizedCaptureID());
    const Result<QList<Uuid>> imported = co_await std::move(looking);
    if (!self || !imported)
        co_return std::nullopt;
    for (const Uuid &assetID : *imported) {
        // An asset of an earlier import of the same capture (its id forgotten by the inbox since, and the
        // capture sent again) does not stand for this one.
        if (std::optional<Asset> asset = assetWithID(assetID); asset && asset->dateAdded >= addedSince)
            co_return asset;
    }
    co_return std::nullopt;
}

QCoro::Task<CaptureImportResult> LibraryManager::importCapturePayload(WebCapturePayload payload) {
    if (!captureImportsReady.get() || !currentLibrary.get())
        co_return CaptureImportError::libraryUnavailable();
    if (const std::optional<WebCaptureContractError> invalid = payload.validate())
        co_return CaptureImportError::invalidPayload(invalid->message);

    const std::optional<QString> folder = CaptureFolders::make();
    if (!folder)
        co_return Error{QStringLiteral("Could not create the temporary capture folder")};
    // Whatever happens below, the capture's file and folder go when the import ends; an import that the end
    // of the program interrupts leaves them to the end's clean-up, or to the next launch's.
    const auto removeFolder = qScopeGuard([path = *folder] { QDir(path).removeRecursively(); });

    const QPointer<LibraryManager> self(this);
    QCoro::Task<CaptureContent::Outcome> materializing =
        CaptureContent::materialize(payload, *folder, {}, m_clock);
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
