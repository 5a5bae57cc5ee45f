#include "library/librarymanager.h"

#include "library/libraryfileremover.h"
#include "library/librarynotification.h"
#include "library/thumbnailcachecontrol.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailpalette.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "platform/threadpools.h"
#include "storage/folderurl.h"

#include <QCoro/QCoroFuture>
#include <QFile>

// The thumbnails of drawings that an import left to be drawn later, and what the library knows of thumbnails
// that could not be drawn. An import gives a drawing's picture a share of the drawing process's limits, so
// that a heavy illustration does not hold the files behind it; the picture is then drawn here, one drawing
// after the other, under the whole limits.

namespace tarvel {

namespace {

// One drawing at a time, on a thread of its own: each may take a core for its whole processor time, and none
// may wait behind the global pool's work or hold it.
QThreadPool *leftThumbnailsPool() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Tarvel drawings left by imports"));
    return pool;
}

// What a drawing of an asset's thumbnails gave: why they were not drawn, or the palette of those drawn.
struct LeftDrawing {
    std::optional<QString> notDrawn;
    QStringList palette;
};

// Draws the thumbnails of the asset `assetID` from its drawing `file` into the library's thumbnails folder, and
// takes the palette from them, as its import would have.
LeftDrawing drawThumbnails(Uuid assetID, QString file, QString libraryFolder, ThumbnailQuality quality,
                           CancellationToken token) {
    // A thumbnails folder that is a link leads somewhere that is not the library's to write.
    if (const Result<DirectoryHandle> folder = LibraryFileRemover::openThumbnailsFolder(libraryFolder); !folder)
        return {folder.error(), {}};
    const QString thumbnails = LibraryFileRemover::thumbnailsFolder(libraryFolder);
    const Result<ThumbnailGenerator::DrawingThumbnails> drawn =
        ThumbnailGenerator::generateDrawingThumbnails(assetID, file, thumbnails, quality, token);
    if (!drawn)
        return {drawn.error(), {}};
    if (drawn->notDrawn)
        return {drawn->notDrawn, {}};
    return {std::nullopt, thumbnailPalette(thumbnails, assetID)};
}

// Removes the thumbnails of the asset `assetID`, deleted while they were being drawn.
void removeThumbnails(Uuid assetID, QString libraryFolder) {
    const Result<DirectoryHandle> folder = LibraryFileRemover::openThumbnailsFolder(libraryFolder);
    if (!folder)
        return;
    for (const QString &name : {ThumbnailFiles::smallFileName(assetID), ThumbnailFiles::largeFileName(assetID)})
        (void)folder->removeEntry(QFile::encodeName(name));
}

} // namespace

std::optional<QString> LibraryManager::undrawnThumbnails(const Uuid &assetID) const {
    const auto found = m_undrawnThumbnails.constFind(assetID);
    if (found == m_undrawnThumbnails.cend())
        return std::nullopt;
    return *found;
}

void LibraryManager::noteThumbnailDrawing(const Uuid &assetID, const std::optional<QString> &notDrawn) {
    if (notDrawn) {
        Console::print(QStringLiteral("⚠️ Thumbnail not drawn: ") + *notDrawn);
        m_undrawnThumbnails.insert(assetID, *notDrawn);
    } else {
        m_undrawnThumbnails.remove(assetID);
        retryAnalysisOnceDrawn(assetID);
    }
    m_notifications.post(LibraryNotification::thumbnailDrawingDidChange, nullptr,
                         {{QStringLiteral("assetID"), QVariant::fromValue(assetID)}});
}

void LibraryManager::giveMissingPalette(const Uuid &assetID, const QStringList &palette) {
    const std::optional<qsizetype> position = positionOfAsset(assetID);
    if (palette.isEmpty() || !position || !assets.get().at(*position).colorPalette.isEmpty())
        return;
    editAssetInPlace(assetID, [&palette](Asset &stored) { stored.colorPalette = palette; });
    startAssetWriteBack(assetID, *position, QString(), QStringLiteral("⚠️ Failed to save the colour palette: "));
    notifyAssetsDidChange(false);
}

void LibraryManager::drawThumbnailsLater(const Uuid &assetID) {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return;
    m_thumbnailsLeftToDraw.append(assetID);
    // One cancelled by a close takes nothing more once it resumes.
    if (m_leftThumbnailDrawing.isRunning() && !m_leftThumbnailDrawing.isCancelled())
        return;
    // The drawing gets what it needs as parameters: a coroutine lambda's captures may be gone after its
    // first suspension.
    m_leftThumbnailDrawing = startTask(this, [this, libraryID = library->id,
                                              libraryFolder = folderPath(library->path)](CancellationToken token) {
        return drawLeftThumbnails(libraryID, libraryFolder, std::move(token));
    });
}

QCoro::Task<void> LibraryManager::drawLeftThumbnails(Uuid libraryID, QString libraryFolder,
                                                     CancellationToken token) {
    while (!token.isCancelled() && !m_thumbnailsLeftToDraw.isEmpty()) {
        const Uuid assetID = m_thumbnailsLeftToDraw.takeFirst();
        const std::optional<Library> open = currentLibrary.get();
        if (!open || open->id != libraryID)
            co_return;
        // An asset deleted meanwhile needs no thumbnails.
        const std::optional<Asset> asset = assetWithID(assetID);
        const std::optional<QUrl> file = asset ? assetFileURL(*asset) : std::nullopt;
        if (!file)
            continue;
        QFuture<LeftDrawing> drawing = runOnPool(leftThumbnailsPool(), drawThumbnails, assetID, file->toLocalFile(),
                                                 libraryFolder, librarySettings.get().thumbnailQuality, token);
        const LeftDrawing drawn = co_await drawing;
        token.throwIfCancelled();
        const std::optional<Asset> current = assetWithID(assetID);
        if (!current) {
            QFuture<void> removing = runOnPool(leftThumbnailsPool(), removeThumbnails, assetID, libraryFolder);
            co_await removing;
            token.throwIfCancelled();
            continue;
        }
        noteThumbnailDrawing(assetID, drawn.notDrawn);
        giveMissingPalette(assetID, drawn.palette);
        // A view may have cached the generic picture's stand-in meanwhile.
        m_services.thumbnailCache->removeImages(assetID);
        // The import left the labels to the thumbnail they read; the asset as it is now (renamed meanwhile,
        // its file has another name).
        if (!drawn.notDrawn && librarySettings.get().autoProcessOnImport)
            runLocalAIAnalysis(*current);
    }
}

} // namespace tarvel
