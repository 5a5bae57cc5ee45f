#include "library/librarymanager.h"

#include "library/duplicatefinder.h"
#include "platform/console.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "platform/threadhandoff.h"
#include "platform/threadpools.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>

#include <memory>
#include <optional>
#include <stop_token>

// The duplicate search: digests are computed on a thread of the search, stored by the manager on the main
// thread, and the grouping, with the byte comparison that confirms each group, runs on that thread again.

namespace tarvel {

namespace {

// The search's own thread. Hashing a library takes minutes, and on the global pool it held a thread for
// all that time: on two cores the thumbnail decodes were left one, and the window's image scaling, which
// Qt runs on that pool and waits for, waited behind them.
QThreadPool &duplicateSearchThread() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Duplicate search"));
    return *pool;
}

struct DuplicateHashSearch {
    Uuid libraryId;
    QString assetsFolder;
    QList<HashCandidate> candidates;
    DuplicateSearchProgress progress;
};

} // namespace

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
                invokeQueued(QCoreApplication::instance(),
                             [progress, status, fraction] { progress(status, fraction); });
            };
        }
        // Everything the search reads, made here and handed to its thread as one block, which the hashing
        // threads it starts read after it.
        const auto search = std::make_shared<const DuplicateHashSearch>(
            DuplicateHashSearch{library->id, folderPath(*assetsFolder), candidates, std::move(forward)});
        QFuture<LibraryFileHashes> hashing = runOnPool(&duplicateSearchThread(), [search] {
            return hashDuplicateCandidates(search->libraryId, search->assetsFolder, search->candidates,
                                           search->progress, std::stop_token());
        });
        const LibraryFileHashes computed = co_await hashing;
        // A turn of the main thread's queue behind the reports, so that they all arrive before the next one.
        const TaskHandle<void> queueTurn = startTask(QCoreApplication::instance(), [] {});
        co_await queueTurn.result();
        if (!self)
            co_return {};

        // A digest belongs to the library it was computed for: stored only while that library is open,
        // all in one write.
        if (!computed.hashes.isEmpty() && sameLibraryOpen()) {
            QList<std::pair<Uuid, QString>> rows;
            rows.reserve(computed.hashes.size());
            QHash<Uuid, QString> digestOf;
            digestOf.reserve(computed.hashes.size());
            for (const AssetFileHash &hash : computed.hashes) {
                rows.append({hash.assetId, hash.digest});
                digestOf.insert(hash.assetId, hash.digest);
            }
            const VoidResult written = co_await m_database.updateFileHashes(std::move(rows));
            if (!self)
                co_return {};
            if (!written) {
                Console::print(
                    QStringLiteral("⚠️ Failed to store %1 file hashes: ").arg(digestOf.size()) +
                    written.error());
            } else if (sameLibraryOpen()) {
                // Each asset given its digest in its place: only the chunks that hold one are written.
                QList<qsizetype> positions;
                {
                    const AssetList current = assets.get();
                    for (qsizetype position = 0; position < current.size(); ++position) {
                        const Asset &asset = current.at(position);
                        if (const auto found = digestOf.constFind(asset.id);
                            found != digestOf.constEnd() && asset.fileHash != *found)
                            positions.append(position);
                    }
                }
                if (!positions.isEmpty()) {
                    editAssetsInPlace(positions, [&](AssetList &list) {
                        for (const qsizetype position : std::as_const(positions)) {
                            Asset &asset = list[position];
                            asset.fileHash = digestOf.value(asset.id);
                        }
                    });
                    notifyAssetsDidChange(false);
                }
            }
        }
    }
    report(QString::fromUtf8(findingDuplicatesStatus), 1.0);

    // Grouped from a copy of the list as it is now: an edit meanwhile copies only the chunk it changes.
    QFuture<QList<DuplicateGroup>> grouping =
        runOnPool(&duplicateSearchThread(), [list = assets.get(), files = folderPath(*assetsFolder)] {
            return keepByteIdenticalFiles(files, groupAssetsByHash(list));
        });
    const QList<DuplicateGroup> groups = co_await grouping;
    co_return groups;
}

} // namespace tarvel
