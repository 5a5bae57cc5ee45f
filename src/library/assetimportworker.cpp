#include "library/assetimportworker.h"
#include "library/heldfilepaths.h"
#include "library/libraryfileremover.h"

#include "settings/appsettings.h"
#include "media/imagecompressor.h"
#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "library/importextensions.h"
#include "media/posterframe.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailpalette.h"
#include "media/videofile.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/sentencetext.h"
#include "platform/systemclock.h"
#include "storage/folderurl.h"
#include "storage/pathcomponent.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace tarvel {

namespace {

// The quality of an image written again after the resize on import: no visible loss at the smaller size.
constexpr double resizedImageQuality = 0.9;

QString lowerSuffix(const QString &path) {
    return QFileInfo(path).suffix().toLower();
}

// The month folder of an import at `moment` in local time: "2025/03".
QString monthFolder(const QDateTime &moment) {
    const QDate date = moment.toLocalTime().date();
    return QStringLiteral("%1/%2")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'));
}

// The image encoded in the format its extension names.
Result<QByteArray> encodeForExtension(const QImage &image, const QString &extension) {
    if (extension == u"jpg" || extension == u"jpeg")
        return ImageEncoder::encodeJpeg(image, resizedImageQuality);
    if (extension == u"png")
        return ImageEncoder::encodePng(image);
    if (extension == u"heic" || extension == u"heif")
        return ImageEncoder::encodeHeic(image, resizedImageQuality);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, extension.toLatin1());
    writer.setQuality(int(resizedImageQuality * 100));
    if (!writer.write(image))
        return Result<QByteArray>::failure(writer.errorString());
    return bytes;
}

// Copies `source` into the new file `name` of `folder`, made there and never through a link, and tells
// `claim` which file it made; a copy that fails part-way goes again. A failure says the system's reason: a
// full disk is told as one.
VoidResult copyInto(const QString &source, const DirectoryHandle &folder, const QByteArray &name,
                    AssetFileNames::Claim &claim) {
    constexpr qint64 chunkSize = 1 << 20;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return VoidResult::failure(input.errorString());
    DirectoryHandle::Failure failure = DirectoryHandle::Failure::other;
    FileIdentity made;
    Result<NewFile> created = folder.createFile(name, &failure, &made);
    if (!created)
        return VoidResult::failure(failure == DirectoryHandle::Failure::link
                                       ? QFile::decodeName(name) + QStringLiteral(" is a link")
                                       : created.error());
    claim.setWritten(made);
    NewFile &output = *created;
    VoidResult copied = success();
    while (copied && !input.atEnd()) {
        const QByteArray chunk = input.read(chunkSize);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            copied = VoidResult::failure(input.errorString());
        else
            copied = output.write(chunk);
    }
    return folder.closeNewFile(name, made, output, copied);
}

// The sentence that refuses a picture whose pixels its reader cannot read, with the reader's reason.
QString unreadablePicture(const QString &reason) {
    return QStringLiteral("The picture cannot be read: ") + withoutFinalStop(reason);
}

void applyOptions(Asset &asset, const ImportOptions &options) {
    if (options.folderID)
        asset.folderIDs = {*options.folderID};
    if (!options.tagIDs.isEmpty())
        asset.tagIDs = options.tagIDs;
    if (options.markAsFavorite)
        asset.isFavorite = true;
    if (options.notes && !options.notes->isEmpty())
        asset.notes = *options.notes;
    if (options.sourceURL)
        asset.sourceURL = options.sourceURL;
    if (options.sourceTitle && !options.sourceTitle->isEmpty())
        asset.sourceTitle = options.sourceTitle;
}

} // namespace

AssetImportWorker &AssetImportWorker::shared() {
    static AssetImportWorker *worker = new AssetImportWorker(AppSettings::shared(), SystemClock::instance());
    return *worker;
}

AssetImportWorker::AssetImportWorker(AppSettings &settings, Clock &clock)
    : m_settings(settings)
    , m_clock(clock) {
}

AssetImportWorker::~AssetImportWorker() {
    m_actor.stop();
}

QCoro::Task<QList<QUrl>> AssetImportWorker::collectFiles(QList<QUrl> locations, QSet<QString> extensions) {
    return m_actor.call(&AssetImportWorker::collectOnActor, this, std::move(locations),
                        std::move(extensions));
}

QCoro::Task<Result<AssetImportWorker::Imported>>
AssetImportWorker::importFile(QUrl source, QUrl assetsFolder, QUrl thumbnailsFolder, LibrarySettings settings,
                              ImportOptions options, std::shared_ptr<const HeldFilePaths> heldPaths,
                              std::shared_ptr<AssetFileNames> names, NoteFiles noteFiles) {
    return m_actor.call(&AssetImportWorker::importOnActor, this, std::move(source), std::move(assetsFolder),
                        std::move(thumbnailsFolder), std::move(settings), std::move(options),
                        std::move(heldPaths), std::move(names), std::move(noteFiles));
}

QList<QUrl> AssetImportWorker::collectOnActor(const QList<QUrl> &locations,
                                              const QSet<QString> &extensions) const {
    QList<QUrl> files;
    QSet<QString> seen;
    const auto take = [&](const QString &path) {
        const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!extensions.contains(lowerSuffix(file)) || seen.contains(file))
            return;
        seen.insert(file);
        files.append(QUrl::fromLocalFile(file));
    };

    for (const QUrl &location : locations) {
        if (!location.isLocalFile())
            continue;
        const QFileInfo info(location.toLocalFile());
        if (info.isDir()) {
            // Regular files only: links are neither followed into other folders nor taken as files.
            QDirIterator entries(info.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                 QDirIterator::Subdirectories);
            QStringList folderFiles;
            while (entries.hasNext())
                folderFiles.append(entries.next());
            folderFiles.sort();
            for (const QString &file : std::as_const(folderFiles))
                take(file);
        } else if (info.isFile()) {
            take(info.absoluteFilePath());
        }
    }
    return files;
}

QCoro::Task<Result<AssetImportWorker::PlacedCopy>> AssetImportWorker::copyIntoMonthFolder(
    QString source, QString assetsFolder, std::shared_ptr<const HeldFilePaths> heldPaths,
    std::shared_ptr<AssetFileNames> names, Uuid assetID, NoteFiles noteFiles) {
    using Placed = Result<PlacedCopy>;
    // The name comes from outside the library; it must stay one name inside the month folder.
    const Result<QString> fileName = safePathComponent(QFileInfo(source).fileName());
    if (!fileName)
        co_return Placed::failure(QStringLiteral("The file name cannot be used: ") + fileName.error());

    // Without the names the assets hold, any name may be one of them.
    if (heldPaths && !heldPaths->waitUntilMade())
        co_return Placed::failure(QStringLiteral("The names of the library's files could not be read"));
    // Nobody else chooses names in this folder: the import never waits between its choice and its copy.
    if (!names)
        names = std::make_shared<AssetFileNames>();

    const QString month = monthFolder(m_clock.now());
    const QDir assets(assetsFolder);

    const QFileInfo name(*fileName);
    const QString extension = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    // A name is taken by a name other work claimed (an import whose files are being noted, a rename), by a
    // file, by an asset whose file is missing (a second asset on that path would lose its file when the
    // first is deleted), and by any entry there, a link included, whether or not it leads anywhere. Claimed
    // before it is looked at, as a rename does: of the two, one finds it taken.
    std::shared_ptr<AssetFileNames::Claim> claimed;
    const auto isTaken = [&](const QString &path) {
        claimed = names->claim(assets.filePath(path));
        if (!claimed || (heldPaths && heldPaths->contains(path)))
            return true;
        const Result<std::optional<DirectoryHandle::EntryStatus>> entry =
            DirectoryHandle::pathStatus(assets.filePath(path));
        return entry && entry->has_value();
    };
    // Concatenated, never formatted: the name may hold "%1" itself.
    QString relativePath = month + QLatin1Char('/') + *fileName;
    // A name that fills the bytes a file name may take loses characters at its end to make room for its
    // number: imported again, such a file failed with "File name too long".
    for (int n = 1; isTaken(relativePath); ++n)
        relativePath = month + QLatin1Char('/') +
                       fittedFileName(name.completeBaseName(), QLatin1Char('-') + QString::number(n) + extension);

    // Noted before a byte is written: a process killed after the copy but before the asset's row was
    // stored left the copy in the library for good, and the next import of the file got another name.
    std::optional<DirectoryHandle> monthFolder;
    if (noteFiles) {
        QCoro::Task<Result<DirectoryHandle>> noting = noteFiles(assetID, relativePath, claimed);
        Result<DirectoryHandle> noted = co_await std::move(noting);
        if (!noted)
            co_return Placed::failure(noted.error());
        monthFolder.emplace(std::move(noted).value());
    } else {
        Result<DirectoryHandle> made =
            LibraryFileRemover::makeMonthFolder(LibraryFileRemover::libraryFolderOf(assetsFolder), month);
        if (!made)
            co_return Placed::failure(made.error());
        monthFolder.emplace(std::move(made).value());
    }

    const std::optional<QByteArray> copyName =
        DirectoryHandle::componentName(QFileInfo(relativePath).fileName());
    if (!copyName)
        co_return Placed::failure(QStringLiteral("The file name cannot be used: ") + relativePath);
    if (const VoidResult copied = copyInto(source, *monthFolder, *copyName, *claimed); !copied)
        co_return Placed::failure(QStringLiteral("Could not copy the file: ") + copied.error());
    co_return PlacedCopy{relativePath, claimed};
}

QCoro::Task<Result<AssetImportWorker::Imported>>
AssetImportWorker::importOnActor(QUrl source, QUrl assetsFolder, QUrl thumbnailsFolder, LibrarySettings settings,
                                 ImportOptions options, std::shared_ptr<const HeldFilePaths> heldPaths,
                                 std::shared_ptr<AssetFileNames> names, NoteFiles noteFiles) {
    const QString assets = folderPath(assetsFolder);
    const QString thumbnails = folderPath(thumbnailsFolder);
    if (!source.isLocalFile() || assets.isEmpty())
        co_return Result<Imported>::failure(
            QStringLiteral("Only local files can be imported into a local library"));

    // Known before the copy, so that its thumbnails, named by it, are noted with it.
    const Uuid assetID = Uuid::create();
    QCoro::Task<Result<PlacedCopy>> copying = copyIntoMonthFolder(
        source.toLocalFile(), assets, std::move(heldPaths), std::move(names), assetID, std::move(noteFiles));
    const Result<PlacedCopy> placed = co_await std::move(copying);
    if (!placed)
        co_return Error{placed.error()};
    const QString &relativePath = placed->relativePath;
    const QString copy = QDir(assets).filePath(relativePath);

    if (m_settings.resizeOnImport.get())
        resizeImageIfNeeded(copy, pixelWidth(m_settings.maxImportWidth.get()));
    if (settings.autoOptimizeOnImport && ImportExtensions::optimisable().contains(lowerSuffix(copy))) {
        const CompressionResult optimized =
            co_await ImageCompressor::shared().compress(copy, settings.optimizationQuality);
        if (optimized.success && optimized.savedBytes >= 1)
            Console::print(QStringLiteral("📦 Auto-optimized: ") + optimized.summary());
    }
    // Resized or optimised, the copy is a new file under its claimed name, the import's all the same.
    if (const Result<std::optional<DirectoryHandle::EntryStatus>> written = DirectoryHandle::pathStatus(copy);
        written && *written)
        placed->name->setWritten((*written)->identity);

    const QFileInfo copied(copy);
    if (!copied.isFile())
        co_return Result<Imported>::failure(QStringLiteral("The library's copy of the file cannot be read"));
    // A reader's sentence names the file it read, the library's copy: the user knows the file by its own name.
    const auto ofUsersFile = [&copy, name = QFileInfo(source.toLocalFile()).fileName()](QString sentence) {
        return Error{sentence.replace(copy, name)};
    };

    Asset asset;
    asset.id = assetID;
    asset.name = copied.completeBaseName();
    // A drawing under another name is a drawing too, to every view that draws it.
    asset.fileType = ImageDecoder::isDrawing(copy) ? FileType::svg : fileTypeFromExtension(copied.suffix());
    asset.filePath = relativePath;
    asset.fileSize = copied.size();
    applyOptions(asset, options);
    asset.dateAdded = m_clock.now();
    asset.dateModified = m_clock.now();

    bool thumbnailsLeftToDraw = false;
    std::optional<QString> thumbnailsNotWritten;
    std::shared_ptr<SetAsideThumbnails> setAsideThumbnails;
    // Without a thumbnails folder the thumbnails would land wherever the process happens to be.
    if (!thumbnails.isEmpty() && asset.fileType == FileType::svg) {
        // One run of the drawing process gives a drawing its size and its thumbnails. A drawing it cannot
        // read (the program missing, not a drawing) is not imported: it was stored as an asset of 0 × 0
        // without a thumbnail, and nobody was told why. One it reads is imported whatever its picture
        // costs; a picture beyond an import's share of the limits is left to be drawn later, by the process
        // that began it when it was set aside.
        const Result<ThumbnailGenerator::DrawingThumbnails> drawn = ThumbnailGenerator::generateDrawingThumbnails(
            assetID, copy, thumbnails, settings.thumbnailQuality, CancellationToken(), DrawingProcess::Share::import);
        if (!drawn)
            co_return ofUsersFile(drawn.error());
        asset.width = drawn->naturalSize.width();
        asset.height = drawn->naturalSize.height();
        thumbnailsLeftToDraw = drawn->notDrawn.has_value();
        thumbnailsNotWritten = drawn->notWritten;
        setAsideThumbnails = drawn->setAside;
        asset.colorPalette = drawn->palette;
    } else {
        if (asset.fileType == FileType::video) {
            // A video FFmpeg cannot open (a text under a video's name, a recording cut off before its index)
            // was stored as a video of 0 x 0 that played nothing. Without FFmpeg, or memory to open it, it
            // is kept as before: that is no fault of the file.
            std::variant<VideoFile, ReadFailure> opened = VideoFile::tryOpen(copy);
            if (const ReadFailure *failure = std::get_if<ReadFailure>(&opened)) {
                if (failure->cause == ReadFailure::Cause::theFile)
                    co_return Error{QStringLiteral("The video cannot be opened: ") + withoutFinalStop(failure->reason)};
            } else {
                const VideoFile &video = std::get<VideoFile>(opened);
                // Sound alone in an .mp4 has no size and no frame to show either.
                if (!video.hasPictureStream())
                    co_return Error{QStringLiteral("The file has no picture stream")};
                asset.width = video.displaySize().width();
                asset.height = video.displaySize().height();
                asset.duration = video.duration();
            }
        } else {
            const MediaInfo media = mediaInfo(copy);
            asset.width = media.width;
            asset.height = media.height;
            asset.duration = media.duration;
        }
        // A picture whose headers do not tell its size is decoded to learn it, and refused with the reason
        // it cannot be read: stored 0 x 0, it was a row without a thumbnail that Copy and the preview
        // refused.
        if (asset.fileType != FileType::video && (asset.width < 1 || asset.height < 1)) {
            const ImageDecoder::Decoding decoded = ImageDecoder::decodePicture(copy);
            if (const ReadFailure *failure = std::get_if<ReadFailure>(&decoded))
                co_return ofUsersFile(unreadablePicture(failure->reason));
            asset.width = std::get<QImage>(decoded).width();
            asset.height = std::get<QImage>(decoded).height();
        }
        if (!thumbnails.isEmpty()) {
            const ThumbnailGenerator::Shortfall shortfall = ThumbnailGenerator::generateThumbnails(
                asset, copy, thumbnails, settings.thumbnailQuality, false);
            // A picture whose headers read but whose pixels do not (a header alone, half a download) was
            // stored with its size and no picture: the grid showed the generic picture and Copy copied
            // nothing. A picture the reader refuses for its limits is kept, as a drawing too costly to draw.
            if (shortfall.unreadable)
                co_return ofUsersFile(unreadablePicture(*shortfall.unreadable));
            thumbnailsNotWritten = shortfall.notWritten;
            asset.colorPalette = thumbnailPalette(thumbnails, asset.id);
        }
    }
    co_return Imported{std::move(asset), thumbnailsLeftToDraw, std::move(thumbnailsNotWritten),
                       std::move(setAsideThumbnails)};
}

MediaInfo AssetImportWorker::mediaInfo(const QString &path) {
    if (videoExtensions().contains(lowerSuffix(path)))
        return VideoFile::probe(path);
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    if (!probe)
        return {};
    MediaInfo info{probe->size.width(), probe->size.height(), std::nullopt};
    if (probe->firstFrameDelay && QImageReader::imageFormat(path) == "gif")
        info.duration = *probe->firstFrameDelay * probe->imageCount;
    return info;
}

bool AssetImportWorker::resizeImageIfNeeded(const QString &path, int maxWidth) {
    const QString extension = lowerSuffix(path);
    if (!ImportExtensions::resizable().contains(extension))
        return false;
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    if (!probe || probe->size.width() <= maxWidth)
        return false;

    const QString name = QFileInfo(path).fileName();
    const Result<QImage> decoded = ImageDecoder::decode(path);
    if (!decoded) {
        Console::print(QStringLiteral("⚠️ Failed to load image for ") + name);
        return false;
    }
    // The decoded image is upright: a photo stored sideways may be narrow enough once turned.
    const int width = decoded->width();
    const int height = decoded->height();
    if (width <= maxWidth)
        return false;
    const int newHeight = int(double(height) / double(width) * maxWidth);
    if (newHeight < 1) {
        Console::print(QStringLiteral("⚠️ Failed to create graphics context for ") + name);
        return false;
    }
    // Qt's smooth scaling of an image with a colour table keeps the table's format and drops the
    // see-through levels of its colours: a palette PNG with half see-through red came back opaque red.
    // Such an image is scaled with 32 bits per pixel.
    const QImage source =
        decoded->colorCount() == 0
            ? *decoded
            : decoded->convertToFormat(decoded->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    const QImage resized = source.scaled(maxWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull()) {
        Console::print(QStringLiteral("⚠️ Failed to create resized image for ") + name);
        return false;
    }
    const Result<QByteArray> encoded = encodeForExtension(resized, extension);
    if (!encoded) {
        Console::print(QStringLiteral("⚠️ Failed to create image destination for ") + name);
        return false;
    }
    if (!fileio::writeFileAtomically(path, *encoded)) {
        Console::print(QStringLiteral("⚠️ Failed to finalize resized image for ") + name);
        return false;
    }
    Console::print(QStringLiteral("📐 Resized: ") + name + QStringLiteral(" from %1x%2 to %3x%4")
                                                         .arg(width)
                                                         .arg(height)
                                                         .arg(maxWidth)
                                                         .arg(newHeight));
    return true;
}

} // namespace tarvel
