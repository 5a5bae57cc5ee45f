#include "library/librarymanager.h"

#include "library/libraryfileremover.h"
#include "library/librarynotification.h"
#include "library/thumbnailcachecontrol.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailpalette.h"
#include "platform/console.h"
#include "platform/directoryhandle.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "platform/threadpools.h"
#include "storage/folderurl.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QSet>

#include <algorithm>

// The thumbnails of drawings that an import left to be drawn later, and what the library knows of thumbnails
// that could not be drawn. An import gives a drawing's picture a share of the drawing process's limits, so
// that a heavy illustration does not hold the files behind it; the picture is then drawn here, one drawing
// after the other, under the whole limits, by the process the import set aside when it could (what that
// process drew is not drawn again), and by a new one otherwise. A library closed before they were drawn
// draws them when it opens again: they are the drawings without a thumbnail.

namespace tarvel {

namespace {

// One drawing at a time, on a thread of its own: each may take a core for its whole processor time, and none
// may wait behind the global pool's work or hold it.
QThreadPool *leftThumbnailsPool() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Tarvel drawings left by imports"));
    return pool;
}

// The reading of the thumbnails folder at an open, on a thread of its own: beside the read of the rows, and
// never behind a drawing.
QThreadPool *thumbnailListingPool() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Tarvel thumbnails at an open"));
    return pool;
}

// The ids of the assets whose small thumbnail is in the library's thumbnails folder, from one reading of the
// folder; none when it cannot be read.
std::optional<QSet<Uuid>> listThumbnailedAssets(const QString &libraryFolder) {
    const Result<DirectoryHandle> folder = LibraryFileRemover::openThumbnailsFolder(libraryFolder);
    if (!folder)
        return std::nullopt;
    const Result<QList<QByteArray>> names = folder->entryNames();
    if (!names)
        return std::nullopt;
    // Every small thumbnail's name has the length of this one, its id before the dot.
    const QString someName = ThumbnailFiles::smallFileName(Uuid());
    const qsizetype idLength = someName.indexOf(u'.');
    QSet<Uuid> thumbnailed;
    thumbnailed.reserve(names->size());
    for (const QByteArray &name : *names) {
        if (name.size() != someName.size())
            continue;
        // Only the name this program writes counts: an id in lower case names another file.
        const std::optional<Uuid> id = Uuid::parse(QLatin1StringView(name.first(idLength)));
        if (id && QFile::encodeName(ThumbnailFiles::smallFileName(*id)) == name)
            thumbnailed.insert(*id);
    }
    return thumbnailed;
}

// What a drawing of an asset's thumbnails gave: why they were not drawn, or the palette of those drawn.
struct DrawnThumbnails {
    std::optional<QString> notDrawn;
    QStringList palette;
};

// Draws the thumbnails of the asset `assetID` from its drawing `file` into the library's thumbnails folder,
// and takes the palette from them, as its import would have; a drawing its import set aside (`setAside`)
// goes on from where it was. Thumbnails drawn meanwhile (by a regeneration, or by the import that wrote them
// as the library opened) are not drawn again.
DrawnThumbnails drawThumbnails(Uuid assetID, QString file, QString libraryFolder, ThumbnailQuality quality,
                               std::shared_ptr<SetAsideThumbnails> setAside, CancellationToken token) {
    // A thumbnails folder that is a link leads somewhere that is not the library's to write.
    const Result<DirectoryHandle> folder = LibraryFileRemover::openThumbnailsFolder(libraryFolder);
    if (!folder)
        return {folder.error(), {}};
    const QString thumbnails = LibraryFileRemover::thumbnailsFolder(libraryFolder);
    if (const Result<std::optional<DirectoryHandle::EntryStatus>> drawn =
            folder->entryStatus(QFile::encodeName(ThumbnailFiles::smallFileName(assetID)));
        !drawn || !*drawn) {
        const Result<ThumbnailGenerator::DrawingThumbnails> drawing =
            setAside ? ThumbnailGenerator::finishDrawingThumbnails(assetID, *setAside, thumbnails, token)
                     : ThumbnailGenerator::generateDrawingThumbnails(assetID, file, thumbnails, quality, token);
        if (!drawing)
            return {drawing.error(), {}};
        if (drawing->notDrawn)
            return {drawing->notDrawn, {}};
        return {std::nullopt, drawing->palette};
    }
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

bool LibraryManager::areThumbnailsLeftToDraw(const Uuid &assetID) const {
    return m_thumbnailsBeingDrawn == assetID ||
           std::any_of(m_thumbnailsLeftToDraw.cbegin(), m_thumbnailsLeftToDraw.cend(),
                       [&assetID](const ThumbnailsToDraw &left) { return left.assetID == assetID; });
}

void LibraryManager::noteThumbnailDrawing(const Uuid &assetID, const std::optional<QString> &notDrawn) {
    if (notDrawn) {
        Console::print(QStringLiteral("⚠️ Thumbnail not drawn: ") + *notDrawn);
        m_undrawnThumbnails.insert(assetID, *notDrawn);
    } else {
        m_undrawnThumbnails.remove(assetID);
        retryAnalysisOnceDrawn(assetID);
    }
    m_visionQueue.thumbnailDrawingEnded(assetID);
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

void LibraryManager::drawThumbnailsLater(const ThumbnailsToDraw &drawing) {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return;
    m_thumbnailsLeftToDraw.append(drawing);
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

QFuture<std::optional<QSet<Uuid>>> LibraryManager::thumbnailedAssets(const QString &libraryFolder) {
    return runOnPool(thumbnailListingPool(), listThumbnailedAssets, libraryFolder);
}

QSet<Uuid> LibraryManager::drawThumbnailsMissingAtOpen(const std::optional<QSet<Uuid>> &thumbnailed) {
    QSet<Uuid> missing;
    // A folder that could not be read says nothing of what is missing from it.
    if (!thumbnailed)
        return missing;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (asset.fileType != FileType::svg || thumbnailed->contains(asset.id) || missing.contains(asset.id))
            continue;
        missing.insert(asset.id);
        drawThumbnailsLater({asset.id, awaitsLabelsAtOpen(asset)});
    }
    return missing;
}

QCoro::Task<void> LibraryManager::drawLeftThumbnails(Uuid libraryID, QString libraryFolder,
                                                     CancellationToken token) {
    while (!token.isCancelled() && !m_thumbnailsLeftToDraw.isEmpty()) {
        ThumbnailsToDraw left = m_thumbnailsLeftToDraw.takeFirst();
        const std::optional<Library> open = currentLibrary.get();
        if (!open || open->id != libraryID)
            co_return;
        // An asset deleted meanwhile needs no thumbnails.
        const std::optional<Asset> asset = assetWithID(left.assetID);
        const std::optional<QUrl> file = asset ? assetFileURL(*asset) : std::nullopt;
        if (!file)
            continue;
        QFuture<DrawnThumbnails> drawing =
            runOnPool(leftThumbnailsPool(), drawThumbnails, left.assetID, file->toLocalFile(), libraryFolder,
                      librarySettings.get().thumbnailQuality, std::move(left.setAside), token);
        m_thumbnailsBeingDrawn = left.assetID;
        const DrawnThumbnails drawn = co_await drawing;
        token.throwIfCancelled();
        m_thumbnailsBeingDrawn.reset();
        const std::optional<Asset> current = assetWithID(left.assetID);
        if (!current) {
            QFuture<void> removing =
                runOnPool(leftThumbnailsPool(), removeThumbnails, left.assetID, libraryFolder);
            co_await removing;
            token.throwIfCancelled();
            continue;
        }
        noteThumbnailDrawing(left.assetID, drawn.notDrawn);
        giveMissingPalette(left.assetID, drawn.palette);
        // A view may have cached the generic picture's stand-in meanwhile.
        m_services.thumbnailCache->removeImages(left.assetID);
        // The labels were left to the thumbnail they read; the asset as it is now (renamed meanwhile, its
        // file has another name).
        if (!drawn.notDrawn && left.labelsFollow)
            runLocalAIAnalysis(*current);
    }
}

} // namespace tarvel
