#include "library/duplicatefinder.h"

#include "media/filedigest.h"
#include "library/libraryassetpath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

// Compared this much at a time, so a large video needs little memory.
constexpr qint64 comparisonChunkSize = 1024 * 1024;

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

QList<HashCandidate> duplicateHashCandidates(const QList<Asset> &assets) {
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
    LibraryFileHashes computed{libraryId, {}};
    const qsizetype count = candidates.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (stopToken.stop_requested())
            break;
        const HashCandidate &candidate = candidates[i];
        if (const std::optional<QString> file = assetFileInFolder(assetsFolder, candidate.filePath)) {
            if (std::optional<QString> digest = md5HexOfFile(*file))
                computed.hashes.append(AssetFileHash{candidate.id, std::move(*digest)});
        }
        if (progress) {
            progress(QStringLiteral("Computing hashes: %1/%2").arg(i + 1).arg(count),
                     static_cast<double>(i + 1) / static_cast<double>(count));
        }
    }
    return computed;
}

QList<DuplicateGroup> groupAssetsByHash(const QList<Asset> &assets) {
    // Groups in the order their digest first appears, so that the result does not depend on
    // hash-table order.
    QList<DuplicateGroup> groups;
    QHash<QString, qsizetype> groupOfDigest;
    for (const Asset &asset : assets) {
        if (asset.isInTrash || asset.fileHash.isEmpty())
            continue;
        auto found = groupOfDigest.constFind(asset.fileHash);
        if (found == groupOfDigest.constEnd()) {
            found = groupOfDigest.insert(asset.fileHash, groups.size());
            groups.append(DuplicateGroup{asset.fileHash, {}});
        }
        groups[*found].assets.append(asset);
    }

    groups.removeIf([](const DuplicateGroup &group) { return group.assets.size() < 2; });
    for (DuplicateGroup &group : groups) {
        std::stable_sort(group.assets.begin(), group.assets.end(),
                         [](const Asset &a, const Asset &b) { return a.dateAdded < b.dateAdded; });
    }
    sortBySavings(groups);
    return groups;
}

QList<DuplicateGroup> keepByteIdenticalFiles(const QString &assetsFolder, QList<DuplicateGroup> groups) {
    for (DuplicateGroup &group : groups) {
        const std::optional<QString> kept = assetFileInFolder(assetsFolder, group.assets.first().filePath);
        if (!kept) {
            group.assets.clear();
            continue;
        }
        QList<Asset> identical{group.assets.first()};
        for (qsizetype i = 1; i < group.assets.size(); ++i) {
            const std::optional<QString> file = assetFileInFolder(assetsFolder, group.assets[i].filePath);
            if (file && sameBytes(*kept, *file))
                identical.append(group.assets[i]);
        }
        group.assets = identical;
    }
    groups.removeIf([](const DuplicateGroup &group) { return group.assets.size() < 2; });
    sortBySavings(groups);
    return groups;
}

} // namespace tarvel
