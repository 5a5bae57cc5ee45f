#pragma once

#include "library/assetfilenames.h"
#include "library/importoptions.h"
#include "media/mediainfo.h"
#include "media/thumbnailgenerator.h"
#include "model/asset.h"
#include "model/librarysettings.h"
#include "platform/actorexecutor.h"
#include "platform/directoryhandle.h"
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tarvel {

class AppSettings;
class Clock;
class HeldFilePaths;

// The file work of an import: it expands the locations the user chose or dropped into the files to
// import, and turns one file into a new asset of a library. It copies the file into the library's
// "Library/Assets" folder under "yyyy/MM" (the month of the import) with a name no file there has yet,
// scales over-wide images down and re-encodes images smaller when the settings ask for it (the copy,
// never the source), reads the copy's size, pixel size and playing time, writes its thumbnails and
// takes its colour palette from the small thumbnail. It never touches the database, the library
// manager or any notification: the library manager does the rest with the asset it returns.
//
// An actor: its calls run one at a time on its own thread (they decode images and video), and
// interleave only while an import waits for the library to note its files or for the image compressor.
// A name chosen for a copy is claimed (AssetFileNames) from then until the library holds the copy, so
// that two imports, or an import and a rename, never pick the same name.
class AssetImportWorker final {
public:
    // Notes, where the library keeps such notes, the files the import is about to write for the new asset
    // with this id: its copy at `filePath` (relative to the assets folder) and its thumbnails, and opens the
    // month folder the copy goes into (see LibraryFileRemover::makeMonthFolder). `name` is the copy's claimed
    // name: it says, once the copy is written, which file is the import's; kept until the import ends, it
    // keeps the name from other work meanwhile. Called on the worker's thread before anything is written; a
    // failure stops the import there.
    using NoteFiles = std::function<QCoro::Task<Result<DirectoryHandle>>(
        Uuid assetID, QString filePath, std::shared_ptr<AssetFileNames::Claim> name)>;

    // The application's worker, over the application's settings and the system clock; never destroyed.
    static AssetImportWorker &shared();

    // `settings` (read for the resize on import) and `clock` (the month folder and the asset's dates)
    // must outlive the worker.
    AssetImportWorker(AppSettings &settings, Clock &clock);
    ~AssetImportWorker();
    Q_DISABLE_COPY_MOVE(AssetImportWorker)

    // The regular files among `locations` and inside the folders among them (walked through all their
    // sub-folders, hidden files included, symbolic links not followed) whose lower-case extension is in
    // `extensions`, each once, at its first place: the locations in order, each folder's files sorted by
    // path. A location that does not exist gives nothing. Prints nothing.
    QCoro::Task<QList<QUrl>> collectFiles(QList<QUrl> locations, QSet<QString> extensions);

    // An imported file: its new asset, whether its thumbnails are left to be drawn later (a drawing
    // whose picture costs more than an import waits for, see DrawingProcess::Share), with the drawing of
    // them that the import set aside when it did, and why thumbnails made for it could not be written (the
    // system's reason: "No space left on device").
    struct Imported {
        Asset asset;
        bool thumbnailsLeftToDraw = false;
        std::optional<QString> thumbnailsNotWritten;
        std::shared_ptr<SetAsideThumbnails> setAsideThumbnails = {};
    };

    // Imports one file into the library whose folders are given and returns its new asset. Fails when
    // the file cannot be copied (missing, unreadable, no room), the copy cannot be read back, it is an
    // SVG drawing that the drawing process cannot read (its size and thumbnails come from one run of it), a
    // picture whose size or pixels cannot be read for a reason of the file's own (damaged, cut short), or a
    // video FFmpeg cannot open or that has no picture; the reason is a sentence that names the user's file,
    // never the copy. Any later problem is absorbed (no resize, no thumbnail for a picture beyond its
    // reader's limits, an empty palette; a thumbnail not written says why). A drawing that is read but
    // not drawn within an import's share of the limits is imported with its size and without thumbnails. The
    // source is only read. `heldPaths` are the filePath values the library's assets hold, asked when the copy
    // is placed: the copy never takes one of them, also when its file is missing. `names` are the names
    // claimed by other work in the library (none: the import shares its folder with nobody). `noteFiles`,
    // when given, is called once the copy's place is chosen, before it is copied.
    QCoro::Task<Result<Imported>> importFile(QUrl source, QUrl assetsFolder, QUrl thumbnailsFolder,
                                             LibrarySettings settings, ImportOptions options,
                                             std::shared_ptr<const HeldFilePaths> heldPaths = {},
                                             std::shared_ptr<AssetFileNames> names = {},
                                             NoteFiles noteFiles = {});

    // Pixel size and playing time of a media file: probed as video for the video extensions, as an
    // image otherwise. An animated GIF plays for its first frame's delay times its frame count. Reads
    // headers only. Any thread.
    static MediaInfo mediaInfo(const QString &path);

    // Scales the image at `path` down to `maxWidth` pixels wide, keeping its aspect ratio, when it is
    // wider, and writes it back in its own format (replacing the file atomically). True when the file
    // was rewritten; a file that is not a resizable image, or not wider, is left alone silently, and a
    // failure is printed. Any thread.
    static bool resizeImageIfNeeded(const QString &path, int maxWidth);

private:
    QList<QUrl> collectOnActor(const QList<QUrl> &locations, const QSet<QString> &extensions) const;
    QCoro::Task<Result<Imported>> importOnActor(QUrl source, QUrl assetsFolder, QUrl thumbnailsFolder,
                                             LibrarySettings settings, ImportOptions options,
                                             std::shared_ptr<const HeldFilePaths> heldPaths,
                                             std::shared_ptr<AssetFileNames> names, NoteFiles noteFiles);
    // A copy in the library: its path relative to the assets folder, and its claimed name, which says which
    // file the copy is.
    struct PlacedCopy {
        QString relativePath;
        std::shared_ptr<AssetFileNames::Claim> name;
    };
    // The copy's place: the month folder and a name made from the source's that neither a file, nor one of
    // `heldPaths`, nor a name other work claimed in `names` has. Has the files of the asset `assetID` noted
    // there, then copies the file into the month folder, made and opened with no link followed below the
    // library's folder.
    QCoro::Task<Result<PlacedCopy>> copyIntoMonthFolder(QString source, QString assetsFolder,
                                                        std::shared_ptr<const HeldFilePaths> heldPaths,
                                                        std::shared_ptr<AssetFileNames> names, Uuid assetID,
                                                        NoteFiles noteFiles);

    AppSettings &m_settings;
    Clock &m_clock;
    ActorExecutor m_actor{QStringLiteral("AssetImportWorker")}; // last member: stops first
};

} // namespace tarvel
