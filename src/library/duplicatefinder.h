#pragma once

#include "media/duplicategroup.h"
#include "model/asset.h"
#include "model/assetlist.h"
#include "platform/uuid.h"

#include <QList>
#include <QString>

#include <functional>
#include <stop_token>

namespace tarvel {

// The duplicate search in pieces that run off the main thread and touch no shared state: which
// assets need a digest, computing those digests, and grouping assets by digest. The library manager
// runs them in turn; it alone writes digests, and only into the library they were computed for.

// The status texts of a duplicate search, besides the per-file "Computing hashes: i/n".
inline constexpr char computingFileHashesStatus[] = "Computing file hashes...";
inline constexpr char findingDuplicatesStatus[] = "Finding duplicates...";

// Receives a status text and a fraction from 0 to 1. Called on the thread doing the work; the
// caller forwards it to wherever it shows progress.
using DuplicateSearchProgress = std::function<void(const QString &status, double fraction)>;

// An asset whose file is to be hashed: only what the hashing needs, not the whole asset.
struct HashCandidate {
    Uuid id;
    QString filePath; // relative to the library's assets folder, as the asset stores it

    bool operator==(const HashCandidate &) const = default;
};

// A digest computed for one asset: 32 lower-case hexadecimal characters of MD5.
struct AssetFileHash {
    Uuid assetId;
    QString digest;

    bool operator==(const AssetFileHash &) const = default;
};

// Digests computed for assets of the library `libraryId`. They belong to that library only: a
// caller stores them only while that library is still the open one.
struct LibraryFileHashes {
    Uuid libraryId;
    QList<AssetFileHash> hashes; // in candidate order

    bool operator==(const LibraryFileHashes &) const = default;
};

// The live assets (not in the trash) that have no digest yet, in list order.
QList<HashCandidate> duplicateHashCandidates(const AssetList &assets);

// Computes the digest of each candidate's file under `assetsFolder`, several files at once on threads of
// its own. A file that is missing, unreadable, not a regular file or outside the assets folder gets no
// digest and is tried again by the next search. Reports "Computing hashes: i/n" with i/n after each one,
// in their order, never two at once; repeats the last every 150 ms until one finishes. A stop keeps those.
LibraryFileHashes hashDuplicateCandidates(const Uuid &libraryId, const QString &assetsFolder,
                                          const QList<HashCandidate> &candidates,
                                          const DuplicateSearchProgress &progress = {},
                                          std::stop_token stopToken = {});

// Groups the live assets that have a digest by that digest. Only digests shared by two or more
// assets make a group; each group lists its assets oldest first (equal dates keep list order), and
// the groups come largest potential saving first (equal savings keep the order in which their
// digest first appears in the list).
QList<DuplicateGroup> groupAssetsByHash(const AssetList &assets);

// A stored digest alone is no proof that two files are the same: the file may have changed since it
// was hashed, or two contents may share a digest. Keeps of each group its first asset (the one to keep)
// and only those others whose file under `assetsFolder` has the size and the bytes of the first's; a
// group left with one asset, or whose first file cannot be read, is dropped. The groups come largest
// potential saving first again.
QList<DuplicateGroup> keepByteIdenticalFiles(const QString &assetsFolder, QList<DuplicateGroup> groups);

} // namespace tarvel
