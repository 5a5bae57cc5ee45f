#include "library/duplicatefinder.h"

#include "media/filedigest.h"
#include "library/libraryassetpath.h"
#include "platform/parallelblocks.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvel {

namespace {

// Compared this much at a time, so a large video needs little memory.
constexpr qint64 comparisonChunkSize = 1024 * 1024;
// Files are read for their digests this much at a time, into one buffer per hashing thread.
constexpr qsizetype hashingBlockSize = 1024 * 1024;
// More threads than this gain nothing once the reads wait on the disk, and leave cores to the window.
constexpr int maximumHashingThreads = 4;
// The longest a search goes without a progress report while it hashes.
constexpr auto progressHeartbeat = std::chrono::milliseconds(150);

void sortBySavings(QList<DuplicateGroup> &groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup &a, const DuplicateGroup &b) {
        return a.potentialSavings() > b.potentialSavings();
    });
}

// Whether the two files hold the same bytes; false when either cannot be read to its end.
bool sameBytes(const QString &first, const QString &second) {
    const QFileInfo firstInfo(first);
    const QFileInfo secondInfo(second);
    if (!firstInfo.isFile() || !secondInfo.isFile() || firstInfo.size() != secondInfo.size())
        return false;
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    for (qint64 left = firstInfo.size(); left > 0;) {
        const QByteArray chunkA = a.read(std::min(left, comparisonChunkSize));
        const QByteArray chunkB = b.read(std::min(left, comparisonChunkSize));
        if (chunkA.isEmpty() || chunkA != chunkB)
            return false;
        left -= chunkA.size();
    }
    return a.atEnd() && b.atEnd();
}

} // namespace

QList<HashCandidate> duplicateHashCandidates(const AssetList &assets) {
    QList<HashCandidate> candidates;
    for (const Asset &asset : assets) {
        if (!asset.isInTrash && asset.fileHash.isEmpty())
            candidates.append(HashCandidate{asset.id, asset.filePath});
    }
    return candidates;
}

LibraryFileHashes hashDuplicateCandidates(const Uuid &libraryId, const QString &assetsFolder,
                                          const QList<HashCandidate> &candidates,
                                          const DuplicateSearchProgress &progress,
                                          std::stop_token stopToken) {
    const qsizetype count = candidates.size();
    LibraryFileHashes computed{libraryId, {}};
    if (count == 0)
        return computed;

    // Several files are hashed at once, each thread taking the next file not yet taken. Files are reported
    // in candidate order (one that finishes early waits for those before it), so a stop keeps exactly the
    // digests reported before it.
    std::vector<std::optional<QString>> digests(static_cast<size_t>(count));
    std::vector<char> hashed(size_t(count), 0);
    std::atomic<qsizetype> nextToHash{0};
    std::mutex mutex; // guards everything below and every call of `progress`
    std::condition_variable changed;
    qsizetype reported = 0;
    auto lastReport = std::chrono::steady_clock::now();
    const auto report = [&] {
        if (progress) {
            progress(QStringLiteral("Computing hashes: %1/%2").arg(reported).arg(count),
                     static_cast<double>(reported) / static_cast<double>(count));
        }
        lastReport = std::chrono::steady_clock::now();
    };

    const int threadCount = int(std::min<qsizetype>(
        std::max(1, std::min(QThread::idealThreadCount(), maximumHashingThreads)), count));
    int runningThreads = threadCount;
    const auto hashFiles = [&] {
        QByteArray buffer(hashingBlockSize, Qt::Uninitialized);
        for (qsizetype index = nextToHash++; index < count && !stopToken.stop_requested();
             index = nextToHash++) {
            std::optional<QString> digest;
            if (const std::optional<QString> file =
                    assetFileInFolder(assetsFolder, candidates[index].filePath))
                digest = md5HexOfFile(*file, buffer);
            const std::lock_guard lock(mutex);
            digests[size_t(index)] = std::move(digest);
            hashed[size_t(index)] = 1;
            while (reported < count && hashed[size_t(reported)] && !stopToken.stop_requested()) {
                ++reported;
                report();
            }
        }
        const std::lock_guard lock(mutex);
        --runningThreads;
        changed.notify_all();
    };
    std::vector<std::jthread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(hashFiles);
    {
        // While one file takes long (a large video), the last report is repeated, so whoever shows the
        // progress still hears from the search.
        std::unique_lock lock(mutex);
        while (runningThreads > 0) {
            changed.wait_for(lock, progressHeartbeat);
            if (runningThreads > 0 && !stopToken.stop_requested() &&
                std::chrono::steady_clock::now() - lastReport >= progressHeartbeat)
                report();
        }
    }
    threads.clear();

    for (qsizetype i = 0; i < reported; ++i) {
        if (std::optional<QString> &digest = digests[size_t(i)])
            computed.hashes.append(AssetFileHash{candidates[i].id, std::move(*digest)});
    }
    return computed;
}

QList<DuplicateGroup> groupAssetsByHash(const AssetList &assets) {
    const auto searched = [](const Asset &asset) {
        return !asset.isInTrash && !asset.fileHash.isEmpty();
    };
    // Counted first, so that only the few assets that share a digest are copied into groups.
    QHash<QString, qsizetype> assetsWithDigest;
    assetsWithDigest.reserve(assets.size());
    for (const Asset &asset : assets) {
        if (searched(asset))
            ++assetsWithDigest[asset.fileHash];
    }
    // Groups in the order their digest first appears, so that the result does not depend on
    // hash-table order.
    QList<DuplicateGroup> groups;
    QHash<QString, qsizetype> groupOfDigest;
    for (const Asset &asset : assets) {
        if (!searched(asset) || assetsWithDigest.value(asset.fileHash) < 2)
            continue;
        auto found = groupOfDigest.constFind(asset.fileHash);
        if (found == groupOfDigest.constEnd()) {
            found = groupOfDigest.insert(asset.fileHash, groups.size());
            groups.append(DuplicateGroup{asset.fileHash, {}});
        }
        groups[*found].assets.append(asset);
    }

    for (DuplicateGroup &group : groups) {
        std::stable_sort(group.assets.begin(), group.assets.end(),
                         [](const Asset &a, const Asset &b) { return a.dateAdded < b.dateAdded; });
    }
    sortBySavings(groups);
    return groups;
}

QList<DuplicateGroup> keepByteIdenticalFiles(const QString &assetsFolder, QList<DuplicateGroup> groups) {
    // Groups share no file, so they are checked several at once, each in its own place of the list.
    DuplicateGroup *const checked = groups.data();
    runBlocksInParallel(groups.size(), [&assetsFolder, checked](qsizetype index) {
        DuplicateGroup &group = checked[index];
        const std::optional<QString> kept = assetFileInFolder(assetsFolder, group.assets.first().filePath);
        if (!kept) {
            group.assets.clear();
            return;
        }
        QList<Asset> identical{group.assets.first()};
        for (qsizetype i = 1; i < group.assets.size(); ++i) {
            const std::optional<QString> file = assetFileInFolder(assetsFolder, group.assets[i].filePath);
            if (file && sameBytes(*kept, *file))
                identical.append(group.assets[i]);
        }
        group.assets = identical;
    });
    groups.removeIf([](const DuplicateGroup &group) { return group.assets.size() < 2; });
    sortBySavings(groups);
    return groups;
}

} // namespace tarvel
