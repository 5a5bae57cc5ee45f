#pragma once

#include "library/labelanalysiscontrol.h"
#include "library/librarynotification.h"
#include "library/openlibraryfixture.h"
#include "library/thumbnailcachecontrol.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "storage/folderurl.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tarvel::test {

// Records what the manager asks of the thumbnail cache.
class RecordingThumbnailCache final : public ThumbnailCacheControl {
public:
    void removeAll() override { ++removeAllCalls; }
    void removeImages(const Uuid &assetID) override { removedImages.append(assetID); }

    int removeAllCalls = 0;
    QList<Uuid> removedImages;
};

// A label analysis whose pending items the test fills and reads.
class RecordingLabelAnalysis final : public LabelAnalysisControl {
public:
    QCoro::Task<void> enqueueBatch(QList<ProcessingItem> items) override {
        pendingItems.append(items);
        co_return;
    }
    QCoro::Task<void> removePendingItems(Uuid assetID) override {
        pendingItems.removeIf([&assetID](const ProcessingItem &item) { return item.assetID == assetID; });
        co_return;
    }
    QCoro::Task<void> stopProcessing() override {
        pendingItems.clear();
        co_return;
    }
    QCoro::Task<void> setResultHandler(ResultHandler) override { co_return; }

    QList<ProcessingItem> pendingItems;
};

// A library manager with an open library in a temporary folder, over the real database service, with a
// manual clock, its own notification center and recording fakes of the services it drives.
class LibraryEditsTest : public test::OpenLibraryTest {
protected:
    void SetUp() override {
        for (const QString &name :
             {LibraryNotification::libraryAssetsDidChange, LibraryNotification::libraryFoldersDidChange,
              LibraryNotification::libraryTagsDidChange}) {
            notifications.observe(name, &m_observer,
                                  [this](const Notification &posted) { this->posted.append(posted.name); });
        }
        LibraryServices services;
        services.thumbnailCache = &thumbnailCache;
        services.labelAnalysis = &labelAnalysis;
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, services));
        posted.clear();
        console.clear();
    }

    void TearDown() override {
        closeLibrary();
        // The manager goes before the fakes of the services it drives.
        manager.reset();
    }

    QString assetsFolder() const { return folderPath(*manager->assetsDirectory()); }
    QString thumbnailsFolder() const { return folderPath(*manager->thumbnailsDirectory()); }
    QString assetFile(const QString &filePath) const { return QDir(assetsFolder()).filePath(filePath); }

    static void writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("bytes")) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    }

    enum class Stored { inDatabase, inMemoryOnly };

    // An asset appended to the manager's list, stored in the database unless told otherwise (an asset
    // whose row is missing makes every write of it fail). Its file is created when it has a path.
    Asset addAsset(const QString &name, const QString &filePath, Stored stored = Stored::inDatabase) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = name;
        asset.filePath = filePath;
        asset.dateAdded = clock.now().addDays(-3);
        asset.dateModified = asset.dateAdded;
        if (!filePath.isEmpty())
            writeFile(assetFile(filePath));
        if (stored == Stored::inDatabase) {
            const VoidResult inserted = blockingWait(database.insertAsset(asset));
            EXPECT_TRUE(inserted) << inserted.error().toStdString();
        }
        manager->assets.mutate([&asset](AssetList &assets) { assets.append(asset); });
        return asset;
    }

    Asset inMemory(const Uuid &id) const { return asset(id); }

    std::optional<Asset> inDatabase(const Uuid &id) {
        const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
        EXPECT_TRUE(stored) << stored.error().toStdString();
        for (const Asset &asset : stored ? *stored : QList<Asset>()) {
            if (asset.id == id)
                return asset;
        }
        return std::nullopt;
    }

    // For the tests to which the order of an asset's links does not matter.
    static QSet<Uuid> idSet(const QList<Uuid> &ids) { return QSet<Uuid>(ids.cbegin(), ids.cend()); }

    // The console lines printed so far that start with `prefix`.
    QStringList linesStartingWith(const QString &prefix) const {
        QStringList found;
        for (const QString &line : console.lines()) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }

    // "libraryAssetsDidChange" is debounced by 0.2 s of the manual clock.
    void passDebounce() { clock.advance(LibraryManager::assetsDidChangeDebounceInterval); }

    RecordingThumbnailCache thumbnailCache;
    RecordingLabelAnalysis labelAnalysis;
    QObject m_observer;
    QStringList posted;
    ConsoleCapture console;
};

} // namespace tarvel::test
