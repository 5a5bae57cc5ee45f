#pragma once

// A library of 100,000 screenshots on disk in /tmp, opened by a library manager of its own: what the
// benchmarks of edits and imports in a large library drive. The library is built when the fixture is
// made and deleted with it. Header-only: every .cpp in this folder is a benchmark executable of its own.

#include "library/librarymanager.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarydatabase.h"
#include "storage/librarystore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

namespace tarvel::bench {

inline constexpr int largeLibraryAssetCount = 100'000;

// A screenshot as a designer's library holds it: two folders, three tags, a palette and analysis text.
inline Asset makeScreenshotAsset(int number, const QList<Uuid> &folders, const QList<Uuid> &tags) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = QStringLiteral("Screenshot 2025-03-01 at 12.%1").arg(number, 6, 10, QLatin1Char('0'));
    asset.filePath = QStringLiteral("2025/03/") + asset.name + QStringLiteral(".png");
    asset.fileSize = 250'000 + number;
    asset.width = 2880;
    asset.height = 1800;
    asset.folderIDs = {folders.at(number % folders.size()), folders.at((number + 1) % folders.size())};
    asset.tagIDs = {tags.at(number % tags.size()), tags.at((number + 3) % tags.size()),
                    tags.at((number + 7) % tags.size())};
    asset.colorPalette = {QStringLiteral("#1E293B"), QStringLiteral("#F8FAFC"), QStringLiteral("#3B82F6")};
    asset.aiLabels = QStringLiteral("screenshot, user interface, text, web page, button");
    asset.ocrText = QStringLiteral("Checkout  Order summary  Subtotal $42.00  Pay now");
    asset.aiCaption = QStringLiteral("A checkout screen with an order summary and a pay button");
    asset.dateAdded = QDateTime::currentDateTimeUtc().addDays(-number % 365);
    asset.dateModified = asset.dateAdded;
    return asset;
}

// A library of `assetCount` assets (none: an empty one) whose manager posts on `notifications`.
class LargeLibraryFixture {
public:
    explicit LargeLibraryFixture(NotificationCenter &notifications)
        : m_notifications(notifications) {}

    bool make(int assetCount = largeLibraryAssetCount) {
        if (!m_folder.isValid())
            return false;
        std::fprintf(stderr, "Building a library of %d assets in /tmp...\n", assetCount);
        makeStore();
        const Result<Library> made =
            m_store->createLibrary(QStringLiteral("Bench"),
                                   folderURL(m_folder.filePath(QStringLiteral("Bench"))), LibraryColor::blue);
        if (!made)
            return false;
        library = *made;

        QList<Uuid> folders;
        QList<Uuid> tags;
        for (int index = 0; index < 40; ++index) {
            folders.append(Uuid::create());
            tags.append(Uuid::create());
        }
        QList<Asset> assets;
        assets.reserve(assetCount);
        for (int number = 0; number < assetCount; ++number)
            assets.append(makeScreenshotAsset(number, folders, tags));
        {
            LibraryDatabase database;
            if (!database.openDatabase(library.databaseURL()) || !database.insertAssets(assets) ||
                !database.closeDatabase())
                return false;
        }

        makeManager();
        if (!blockingWait(manager->openLibrary(library), std::chrono::minutes(5)))
            return false;
        for (const Asset &asset : manager->assets.get())
            ids.append(asset.id);
        return ids.size() == assetCount;
    }

    // The library folder made before at `folder` (by `database_bench --make-library`, say), found through a
    // support folder of this fixture's and handed to a manager of its own, not opened yet: what a fresh
    // process of the app holds when it starts to open the library it had open last.
    bool find(const QString &folder) {
        if (!m_folder.isValid())
            return false;
        makeStore();
        const Result<Library> found = m_store->openExistingLibrary(folderURL(folder));
        if (!found)
            return false;
        library = *found;
        makeManager();
        return true;
    }

    // Gives the asset with this id a file in the Assets folder, for edits that move the file.
    bool placeFile(const Uuid &id) {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.id != id)
                continue;
            const std::optional<QUrl> file = manager->assetFileURL(asset);
            if (!file)
                return false;
            const QString path = file->toLocalFile();
            QDir().mkpath(QFileInfo(path).path());
            QFile placed(path);
            return placed.open(QIODevice::WriteOnly) && placed.write("png") == 3;
        }
        return false;
    }

    // Gives these assets their small thumbnails on disk (one shared little JPEG), as an imported library
    // has them, so that views that show them wait for real reads and decodes.
    bool writeSmallThumbnails(const QList<Uuid> &assetIDs) {
        const std::optional<QUrl> folder = manager->thumbnailsDirectory();
        if (!folder)
            return false;
        static const QByteArray bytes = [] {
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(QColor(90, 140, 200));
            QByteArray encoded;
            QBuffer buffer(&encoded);
            image.save(&buffer, "JPEG", 85);
            return encoded;
        }();
        for (const Uuid &id : assetIDs) {
            const QString path = ThumbnailFiles::smallFilePath(folder->toLocalFile(), id);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return false;
        }
        return true;
    }

    // Runs the write-backs started so far to their end, so that no round pays for an earlier one's. Each
    // wait is bounded by what the largest libraries take, not the blocking wait's usual 10 s: moving 20,000
    // assets to the trash took 14-18 s, and the round died there.
    void drain() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            blockingWait(database.currentDatabaseURL(), std::chrono::minutes(10));
        }
    }

    LibraryStore &store() { return *m_store; }

private:
    void makeStore() {
        m_store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{m_folder.filePath(QStringLiteral("support")), QString()},
            SystemClock::instance());
    }
    void makeManager() {
        manager = std::make_unique<LibraryManager>(LibraryManager::Dependencies{
            SystemClock::instance(), m_notifications, database, *m_store, services});
    }

    QTemporaryDir m_folder;
    NotificationCenter &m_notifications;
    std::unique_ptr<LibraryStore> m_store;

public:
    // What the manager is made with; none of the application's services unless a benchmark sets them first.
    LibraryServices services;
    Library library;
    DatabaseManager database;
    std::unique_ptr<LibraryManager> manager; // after what it uses, so it goes first
    QList<Uuid> ids;                         // in list order
};

} // namespace tarvel::bench
