#include "library/duplicatefinder.h"

#include "media/filedigest.h"
#include "library/libraryassetpath.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace tarvel {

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
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup &a, const DuplicateGroup &b) {
        return a.potentialSavings() > b.potentialSavings();
    });
    return groups;
}

} // namespace tarvel
