#include "library/librarymanager.h"

#include "library/duplicatefinder.h"
#include "platform/console.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <stop_token>

// The duplicate search: digests are computed on a pool thread, stored by the manager on the main thread,
// and the grouping, with the byte comparison that confirms each group, runs on a pool thread again.

namespace tarvel {

QCoro::Task<QList<DuplicateGroup>> LibraryManager::findDuplicates(DuplicateSearchProgress progress) {
    const std::optional<Library> library = currentLibrary.get();
    const std::optional<QUrl> assetsFolder = assetsDirectory();
    if (!library || !assetsFolder)
        co_return {};
    const auto report = [&progress](const QString &status, double fraction) {
        if (progress)
            progress(status, fraction);
    };
    const auto sameLibraryOpen = [this, libraryID = library->id] {
        const std::optional<Library> open = currentLibrary.get();
        return open && open->id == libraryID;
    };

    const QPointer<LibraryManager> self(this);
    const QList<HashCandidate> candidates = duplicateHashCandidates(assets.get());
    if (!candidates.isEmpty()) {
        report(QString::fromUtf8(computingFileHashesStatus), 0.0);
        // Reports of the pool thread go to the main thread through its event queue, in their order.
        DuplicateSearchProgress forward;
        if (progress) {
            forward = [progress](const QString &status, double fraction) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [progress, status, fraction] { progress(status, fraction); }, Qt::QueuedConnection);
            };
        }
        const QString assetFiles = folderPath(*assetsFolder);
        QFuture<LibraryFileHashes> hashing = QtConcurrent::run(hashDuplicateCandidates, library->id, assetFiles,
                                                               candidates, forward, std::stop_token());
        const LibraryFileHashes computed = co_await hashing;
        // A turn of the main thread's queue behind the reports, so that they all arrive before the next one.
        const TaskHandle<void> queueTurn = startTask(QCoreApplication::instance(), [] {});
        co_await queueTurn.result();
        if (!self)
            co_return {};

        // A digest belongs to the library it was computed for: stored only while that library is open.
        QList<AssetFileHash> stored;
        for (const AssetFileHash &hash : computed.hashes) {
            if (!sameLibraryOpen())
                break;
            const VoidResult written = co_await m_database.updateFileHash(hash.assetId, hash.digest);
            if (!self)
                co_return {};
            if (written)
                stored.append(hash);
            else
                Console::print(QStringLiteral("⚠️ Failed to update hash for asset ") +
                               hash.assetId.toString() + QStringLiteral(": ") + written.error());
        }
        if (!stored.isEmpty() && sameLibraryOpen()) {
            assets.mutate([&stored](QList<Asset> &list) {
                for (const AssetFileHash &hash : stored) {
                    const auto found = std::find_if(list.begin(), list.end(), [&hash](const Asset &asset) {
                        return asset.id == hash.assetId;
                    });
                    if (found != list.end())
                        found->fileHash = hash.digest;
                }
            });
            notifyAssetsDidChange(false);
        }
    }
    report(QString::fromUtf8(findingDuplicatesStatus), 1.0);

    const QList<Asset> searched = assets.get();
    QFuture<QList<DuplicateGroup>> grouping =
        QtConcurrent::run([searched, files = folderPath(*assetsFolder)] {
            return keepByteIdenticalFiles(files, groupAssetsByHash(searched));
        });
    const QList<DuplicateGroup> groups = co_await grouping;
    co_return groups;
}

} // namespace tarvel
