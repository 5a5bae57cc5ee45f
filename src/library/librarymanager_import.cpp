#include "library/librarymanager.h"

#include "library/assetfilejournal.h"
#include "library/assetimportworker.h"
#include "library/captureimporterror.h"
#include "library/heldfilepaths.h"
#include "library/importextensions.h"
#include "library/librarynotification.h"
#include "library/thumbnailfailurenotice.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>

#include <algorithm>

// The import of files into the open library: the run over the files the user chose, and the one step
// per file that capture import shares.

namespace tarvel {

namespace {

Error libraryUnavailable() {
    return Error{CaptureImportError::libraryUnavailable().description()};
}

// Why work of an open that has ended gives up, told by the library open now, if any.
Error openEnded(const std::optional<Library> &now, const Uuid &libraryID) {
    if (!now)
        return libraryUnavailable();
    return Error{now->id == libraryID ? QStringLiteral("The library was closed during the import")
                                      : QStringLiteral("The library was switched during the import")};
}

// The folders and tags of `asset` that the library still has. A drop names the folder or tag of the
// moment; deleted while the file was on its way, it was still stored as the asset's and kept it out
// of "Untagged" for good, linked to nothing the user could see or remove.
void keepOnlyExistingMembership(Asset &asset, const QList<Folder> &folders, const QList<Tag> &tags) {
    asset.folderIDs.removeIf([&folders](const Uuid &id) {
        return std::none_of(folders.cbegin(), folders.cend(), [&id](const Folder &folder) { return folder.id == id; });
    });
    asset.tagIDs.removeIf([&tags](const Uuid &id) {
        return std::none_of(tags.cbegin(), tags.cend(), [&id](const Tag &tag) { return tag.id == id; });
    });
}

} // namespace

void LibraryManager::setImportServices(const ImportServices &services) {
    m_importServices = services;
}

QCoro::Task<void> LibraryManager::importFiles(QList<QUrl> locations, ImportOptions options,
                                              ImportFailureHandler onFailure) {
    const std::optional<Library> library = currentLibrary.get();
    if (locations.isEmpty() || !assetsDirectory() || !library)
        co_return;
    const QPointer<LibraryManager> self(this);
    // The run belongs to the open it began in: the files it has not reached when that open ends stay where
    // they are, rather than going into whichever library is open by then.
    const std::shared_ptr<AssetFileJournal> journal = m_fileJournal;
    const quint64 open = journal->currentOpen();
    const QSet<QString> extensions = ImportExtensions::supported();
    QCoro::Task<QList<QUrl>> collecting = m_importServices.importWorker().collectFiles(locations, extensions);
    const QList<QUrl> files = co_await std::move(collecting);
    if (!self || files.isEmpty())
        co_return;

    // A disk full for thumbnails alone keeps every file without them: told once the run ends, all in one
    // notice, rather than in one card per file that each asks for its own OK.
    QList<ImportFailure> withoutThumbnails;
    const ImportFailureHandler keptWithoutThumbnails = [&withoutThumbnails](const QUrl &file,
                                                                            const QString &reason) {
        withoutThumbnails.append({file, reason});
    };

    isImporting.set(true);
    importProgress.set(0.0);
    importCurrent.set(0);
    importTotal.set(files.size());
    postImportProgress();

    for (qsizetype index = 0; index < files.size(); ++index) {
        if (!journal->isCurrentOpen(open)) {
            Console::print(QStringLiteral("📁 Library closed during import, stopping"));
            if (onFailure) {
                const Error stopped = openEnded(currentLibrary.get(), library->id);
                for (qsizetype rest = index; rest < files.size(); ++rest)
                    onFailure(files[rest], stopped.message);
            }
            break;
        }
        co_await importSingleFile(files[index], options, onFailure, keptWithoutThumbnails);
        if (!self)
            co_return;
        importCurrent.set(index + 1);
        // Read back: a run started meanwhile shares the fields (and one that ended may have reset them).
        const qint64 total = importTotal.get();
        importProgress.set(total > 0 ? double(importCurrent.get()) / double(total) : 0.0);
        postImportProgress();
    }

    isImporting.set(false);
    importProgress.set(0.0);
    importCurrent.set(0);
    importTotal.set(0);
    postImportProgress();
    tellAboutThumbnailsNotWritten(withoutThumbnails);
}

void LibraryManager::tellAboutThumbnailsNotWritten(const QList<ImportFailure> &files) {
    if (files.isEmpty())
        return;
    const ThumbnailFailureNotice notice = ThumbnailFailureNotice::of(files);
    tellAboutFiles(notice.sentence, notice.lines);
}

QCoro::Task<void> LibraryManager::importSingleFile(QUrl file, ImportOptions options,
                                                   ImportFailureHandler onFailure,
                                                   ImportFailureHandler onThumbnailsNotWritten) {
    const Result<Asset> imported =
        co_await importAsset(file, std::move(options), false, std::move(onThumbnailsNotWritten));
    if (imported)
        co_return;
    Console::print(QStringLiteral("❌ Failed to import ") + file.fileName() + QStringLiteral(": ") +
                   imported.error());
    if (onFailure)
        onFailure(file, imported.error());
}

QCoro::Task<Result<Asset>> LibraryManager::importAsset(QUrl file, ImportOptions options, bool immediate,
                                                       ImportFailureHandler onThumbnailsNotWritten) {
    const std::optional<QUrl> assetsFolder = assetsDirectory();
    const std::optional<QUrl> thumbnailsFolder = thumbnailsDirectory();
    const std::optional<Library> library = currentLibrary.get();
    if (!assetsFolder || !thumbnailsFolder || !library)
        co_return libraryUnavailable();

    const QPointer<LibraryManager> self(this);
    DatabaseManager &database = m_database; // outlives the manager
    const std::shared_ptr<AssetFileJournal> journal = m_fileJournal;
    const quint64 open = journal->currentOpen();
    const QUrl databaseURL = library->databaseURL();
    const std::optional<QString> captureID =
        options.captureMetadata ? std::optional(options.captureMetadata->captureID) : std::nullopt;
    // The copy's files are held and noted in this library's database before they are written, and the
    // row's insert clears the note: files that the end of the process leaves without a row go at the next
    // open. A library closed meanwhile refuses the note, and nothing is written. The hold keeps the copy's
    // name claimed until the import ends.
    const auto held = std::make_shared<std::shared_ptr<AssetFileJournal::Hold>>();
    AssetImportWorker::NoteFiles noteFiles =
        [journal, databaseURL, held, libraryFolder = folderPath(library->path)](
            Uuid assetID, QString filePath, std::shared_ptr<AssetFileNames::Claim> name) {
            return journal->noteImport(databaseURL, libraryFolder, assetID, std::move(filePath),
                                       std::move(name), held.get());
        };
    QCoro::Task<Result<AssetImportWorker::Imported>> copying = m_importServices.importWorker().importFile(
        file, *assetsFolder, *thumbnailsFolder, librarySettings.get(), std::move(options), heldFilePaths(),
        m_assetFileNames, std::move(noteFiles));
    const Result<AssetImportWorker::Imported> worked = co_await std::move(copying);
    Result<Asset> imported = worked ? Result<Asset>(worked->asset) : Result<Asset>(Error{worked.error()});
    // Given back when the import ends, once the row claims the files or they are gone.
    const std::shared_ptr<AssetFileJournal::Hold> hold = *held;
    if (!self)
        co_return libraryUnavailable();
    // The open the import began in has ended (even if the library opened again since): the files it wrote
    // are still its own alone, as a sweep passes over them, and they go. A copy that failed leaves its path
    // free for another import; what it may have left goes with its note at the next open.
    if (!journal->isCurrentOpen(open)) {
        if (imported && hold) {
            QCoro::Task<QStringList> removing = hold->removeFiles(databaseURL);
            journal->tell(co_await std::move(removing));
        }
        co_return openEnded(currentLibrary.get(), library->id);
    }
    if (!imported) {
        // Refused before a byte was written: the import would have gone through a link.
        journal->tell(journal->takeImportRefusals());
        // Or refused after the copy (a drawing that cannot be read): what it wrote goes with it.
        if (hold) {
            QCoro::Task<QStringList> removing = hold->removeFiles(databaseURL);
            journal->tell(co_await std::move(removing));
        }
        co_return imported;
    }

    // A folder or tag deleted from now on loses this asset's link with the rest of its links: its delete is
    // written after this insert, and the asset is looked at again before it joins the list. While the open
    // still loads them, the library's folders and tags are not known yet, and the links stay as given.
    if (isLoaded.get())
        keepOnlyExistingMembership(*imported, folders.get(), tags.get());
    // The row goes into this library's database or nowhere: the insert is queued before any close of it.
    QCoro::Task<VoidResult> inserting = database.insertAssetInto(databaseURL, *imported, captureID);
    const VoidResult inserted = co_await std::move(inserting);
    if (!inserted) {
        // A database that refused the row keeps the note, and the next open removes the copy; one that
        // had closed never will take it.
        QCoro::Task<std::optional<QUrl>> asking = database.currentDatabaseURL();
        const std::optional<QUrl> openDatabase = co_await std::move(asking);
        if (openDatabase != databaseURL && hold) {
            QCoro::Task<QStringList> removing = hold->removeFiles(databaseURL);
            journal->tell(co_await std::move(removing));
        }
        // The database's own words are for a developer: the user reads a sentence, the reason kept in it.
        co_return Error{QStringLiteral("The library's database could not store the file (%1)").arg(inserted.error())};
    }
    Console::print(QStringLiteral("💾 Saved to database: ") + imported->name);
    // Only now: a file refused after its copy (a drawing that cannot be read, a row the database refused)
    // was said to be imported before its failure.
    Console::print(QStringLiteral("✅ Imported: ") + QDir(folderPath(*assetsFolder)).filePath(imported->filePath));
    // The asset is kept without its thumbnail, and the user learns why it shows none.
    if (self && worked->thumbnailsNotWritten) {
        if (onThumbnailsNotWritten)
            onThumbnailsNotWritten(file, *worked->thumbnailsNotWritten);
        else
            tellAboutThumbnailsNotWritten({{file, *worked->thumbnailsNotWritten}});
    }
    // Closed while the row was written (or its open failed): the asset is saved in the library it was
    // imported into and shows when that library opens again.
    const auto staysInItsLibrary = [&imported, &library] {
        Console::print(QStringLiteral("📁 The library was switched during the import; ") + imported->name +
                       QStringLiteral(" stays in ") + library->name);
    };
    if (!self || !journal->isCurrentOpen(open)) {
        staysInItsLibrary();
        co_return imported;
    }

    // The open loaded the asset with the rest of its list, and queued the list's analysis.
    bool listedByTheOpen = false;
    if (m_assetListLoad) {
        // The open is still loading its list, which it may have read before this row was stored and which
        // replaces the one here: the asset joins that list, once, and the import goes on when it is in place.
        m_assetListLoad->storedMeanwhile.append(*imported);
        const QFuture<void> loaded = m_assetListLoad->ended.future();
        co_await loaded;
        if (!self || !journal->isCurrentOpen(open)) {
            staysInItsLibrary();
            co_return imported;
        }
        listedByTheOpen = true;
    } else {
        // Not in the list the open put in place, also when stored while it loaded: an import of this open
        // notes its files only once the open's sweep is done, in the turn that queues the open's read of the
        // rows, so that its insert reaches the database after that read. (An import of an earlier open
        // stopped above.)
        if (isLoaded.get())
            keepOnlyExistingMembership(*imported, folders.get(), tags.get());
        changeAssets([&imported](AssetList &list) { list.append(*imported); }, std::nullopt, true);
        m_heldFilePaths->add(imported->filePath);
    }
    Console::print(QStringLiteral("📊 Total assets: ") + QString::number(assets.get().size()));
    notifyAssetsDidChange(immediate);
    if (worked->thumbnailsLeftToDraw)
        drawThumbnailsLater(
            {imported->id, librarySettings.get().autoProcessOnImport, worked->setAsideThumbnails});

    const LibrarySettings settings = librarySettings.get();
    if (settings.enableAITagging && settings.autoProcessOnImport) {
        // A drawing left to be drawn later has no thumbnail for the labels to read yet: they follow its drawing.
        if (!listedByTheOpen && !worked->thumbnailsLeftToDraw)
            runLocalAIAnalysis(*imported);
        enqueueVisionProcessing({imported->id});
    }
    co_return imported;
}

void LibraryManager::postImportProgress() {
    m_notifications.post(LibraryNotification::importProgressChanged, nullptr,
                         {{QStringLiteral("current"), importCurrent.get()},
                          {QStringLiteral("total"), importTotal.get()},
                          {QStringLiteral("isImporting"), isImporting.get()}});
}

} // namespace tarvel
