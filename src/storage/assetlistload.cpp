#include "storage/assetlistload.h"

#include "platform/hugepages.h"
#include "platform/parallelwork.h"
#include "storage/arrayblocks.h"
#include "storage/assetlinktable.h"
#include "storage/assetrecord.h"
#include "storage/recordsql.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarvel::assetlistload {

namespace {

// Pieces per reader: smaller pieces than readers even out the threads' finishing times.
constexpr int piecesPerReader = 4;

// A run of consecutive rows: their row numbers (both ends included) and where they go in the list.
struct Piece {
    qint64 firstRowid = 0;
    qint64 lastRowid = 0;
    qsizetype firstSlot = 0;
    qsizetype rowCount = 0;
};

// The list being filled, a slot per row, and what each row leaves beside its asset. Each piece writes
// only its own slots, so the pieces fill it from several threads at once.
struct ListSlots {
    // The list's chunks while the pieces construct their elements, each the block its chunk keeps, and
    // where each block's first slot is.
    std::vector<QArrayDataPointer<Asset>> rooms;
    std::vector<Asset *> roomStarts;
    AssetList assets; // the list, once closed
    std::vector<std::optional<Uuid>> legacyFolderIDs;
    std::vector<char> filled; // a row that could not be read leaves its slot empty

    explicit ListSlots(qsizetype count) {
        // Room for every asset up front, in the chunks the list keeps them in, so that no asset is moved
        // after it is read. Each slot is constructed by the piece that reads its row, from the row's
        // asset, rather than made empty first and overwritten. The last chunk has room for the assets
        // that imports append after the open, up to a whole chunk; room never used is never touched.
        for (qsizetype first = 0; first < count; first += AssetList::chunkCapacity) {
            const qsizetype size = std::min(AssetList::chunkCapacity, count - first);
            const bool last = first + size == count;
            rooms.emplace_back(QTypedArrayData<Asset>::allocate(last ? AssetList::chunkCapacity : size));
            roomStarts.push_back(rooms.back().data());
        }
        legacyFolderIDs.resize(size_t(count));
        filled.resize(size_t(count));
    }

    Asset *slotAt(qsizetype slot) const {
        return roomStarts[size_t(slot / AssetList::chunkCapacity)] + slot % AssetList::chunkCapacity;
    }

    // The slot's asset, constructed in the list's room.
    void fill(qsizetype slot, Asset &&asset) {
        new (slotAt(slot)) Asset(std::move(asset));
        filled[size_t(slot)] = 1;
    }

    // Makes the list hold every slot, once the pieces are done: the slots of rows that could not be
    // read get an empty asset, so that every slot holds one. The slots stay where they are.
    void close() {
        const auto count = qsizetype(filled.size());
        for (qsizetype slot = 0; slot < count; ++slot) {
            if (!filled[size_t(slot)])
                new (slotAt(slot)) Asset();
        }
        QList<QList<Asset>> chunks;
        chunks.reserve(qsizetype(rooms.size()));
        for (size_t chunk = 0; chunk < rooms.size(); ++chunk) {
            rooms[chunk].size = std::min(AssetList::chunkCapacity, count - qsizetype(chunk) * AssetList::chunkCapacity);
            chunks.append(QList<Asset>(std::move(rooms[chunk])));
        }
        rooms.clear();
        assets = AssetList::ofChunks(std::move(chunks));
    }

    // Drops the slots of rows that could not be read.
    void removeEmpty() {
        QSet<const Asset *> empty;
        for (qsizetype slot = 0; slot < qsizetype(filled.size()); ++slot) {
            if (!filled[size_t(slot)])
                empty.insert(slotAt(slot));
        }
        assets.removeIf([&empty](const Asset &asset) { return empty.contains(&asset); });
    }
};

// The links of one table, grouped by asset in the order the table sorts them.
struct LinkRows {
    struct Group {
        Uuid asset;
        qsizetype first = 0; // into `linked`; the group ends where the next one starts
    };
    std::vector<Group> groups;
    std::vector<Uuid> linked;

    qsizetype end(qsizetype group) const {
        return group + 1 < qsizetype(groups.size()) ? groups[size_t(group + 1)].first
                                                    : qsizetype(linked.size());
    }

    // Room for the links of `assetCount` assets with up to `linksPerAsset` each on average, in huge
    // pages: growing the lists one doubling at a time touched fresh memory twice over. Room that
    // stays unused is never touched and costs no memory.
    void reserve(qsizetype assetCount, qsizetype linksPerAsset) {
        groups.reserve(size_t(assetCount));
        linked.reserve(size_t(assetCount * linksPerAsset));
        adviseHugePages(groups.data(), qsizetype(groups.capacity() * sizeof(Group)));
        adviseHugePages(linked.data(), qsizetype(linked.capacity() * sizeof(Uuid)));
    }
};

// Where each loaded asset sits in the list, by id.
class AssetPositions final {
public:
    void reserve(qsizetype count) { m_positions.reserve(count); }

    void add(const Uuid &id, qsizetype position) { m_positions.insert(id, position); }

    // The position of the asset of group `index` of `rows`, or -1.
    qsizetype find(const LinkRows &rows, qsizetype index) const {
        return m_positions.value(rows.groups[size_t(index)].asset, -1);
    }

private:
    QHash<Uuid, qsizetype> m_positions;
};

// Gives the readers a small page cache for the length of the scan, and their own back after it. The
// scan reads each page once, so a cache of 2 MB per reader (the default) would hold nothing read
// again, yet add to the open's peak memory; the few interior pages of the trees fit a small one.
class ScanPageCache final {
public:
    explicit ScanPageCache(SqlitePool::SnapshotReaders &readers)
        : m_readers(readers) {
        for (int reader = 0; reader < m_readers.size(); ++reader) {
            SqliteConnection &db = m_readers.connection(reader);
            const Result<QStringList> former = db.selectTexts(QStringLiteral("PRAGMA cache_size"));
            m_formerSizes.push_back(former ? former->value(0) : QString());
            (void)db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(scanCacheKiB));
        }
    }

    ~ScanPageCache() {
        for (int reader = 0; reader < m_readers.size(); ++reader) {
            SqliteConnection &db = m_readers.connection(reader);
            if (const QString &former = m_formerSizes[size_t(reader)]; !former.isEmpty())
                (void)db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(former.toLongLong()));
            // What the scan left in the cache is not read again soon.
            (void)db.execute(QStringLiteral("PRAGMA shrink_memory"));
        }
    }

    ScanPageCache(const ScanPageCache &) = delete;
    ScanPageCache &operator=(const ScanPageCache &) = delete;

private:
    static constexpr int scanCacheKiB = 256;
    SqlitePool::SnapshotReaders &m_readers;
    std::vector<QString> m_formerSizes;
};

// Every row number of the table, in order. SQLite reads them from an index, a small fraction of the rows.
Result<std::vector<qint64>> readRowids(SqliteConnection &db) {
    using Outcome = Result<std::vector<qint64>>;
    Result<SqliteStatement> query = db.prepare(QStringLiteral("SELECT rowid FROM assets"));
    if (!query)
        return Outcome::failure(query.error());
    std::vector<qint64> rowids;
    for (;;) {
        const Result<bool> row = query->step();
        if (!row)
            return Outcome::failure(row.error());
        if (!*row)
            break;
        rowids.push_back(query->integer(0));
    }
    std::sort(rowids.begin(), rowids.end());
    return rowids;
}

// The rows cut into `count` runs of (nearly) equal length, in order.
std::vector<Piece> cutIntoPieces(const std::vector<qint64> &rowids, qsizetype count) {
    const auto total = qsizetype(rowids.size());
    std::vector<Piece> pieces;
    for (qsizetype piece = 0; piece < count; ++piece) {
        const qsizetype first = total * piece / count;
        const qsizetype end = total * (piece + 1) / count;
        if (first < end)
            pieces.push_back({rowids[size_t(first)], rowids[size_t(end - 1)], first, end - first});
    }
    return pieces;
}

VoidResult readPiece(SqliteConnection &db, const Piece &piece, AssetRecord::Sharing &sharing,
                     ListSlots &list, QStringList &unreadableRows) {
    qsizetype rowsRead = 0;
    const VoidResult read = recordsql::forEachRecord(
        db, AssetRecord::table,
        recordsql::selectAll(AssetRecord::table, AssetRecord::columns(),
                             QStringLiteral("WHERE rowid BETWEEN ? AND ?")),
        {piece.firstRowid, piece.lastRowid},
        [&](const SqliteStatement &row) {
            ++rowsRead;
            return AssetRecord::fromRow(row, sharing);
        },
        [&](AssetRecord::Row &&row) {
            // The rows were counted on the same snapshot; one more can only be a fault of the file.
            if (rowsRead > piece.rowCount)
                return;
            const auto slot = size_t(piece.firstSlot + rowsRead - 1);
            list.fill(qsizetype(slot), std::move(row.asset));
            list.legacyFolderIDs[slot] = row.legacyFolderID;
        },
        &unreadableRows);
    if (read && rowsRead != piece.rowCount)
        return VoidResult::failure(QStringLiteral("The assets table read %1 rows where its index counts %2")
                                       .arg(rowsRead)
                                       .arg(piece.rowCount));
    return read;
}

// Reads a link table grouped by asset, each asset's links in the order they were written. A write
// inserts an asset's links in its list's order, so the rowid keeps that order: a user's tags come back
// in the order they were added, not in the order of their ids. The rows come in the order of the
// table's key, whose index holds every column read here (the rowid too), so the read never visits the
// table itself; each asset's few links are then put in rowid order. Ordered by rowid in the query,
// the folder links were looked up in the table one row at a time, which made their read take several
// times as long as the whole key's on a 100,000-asset library.
VoidResult readLinks(SqliteConnection &db, const AssetLinkTable &links, qsizetype assetCount,
                     LinkRows &rows) {
    // Few assets have more than a handful of folders or tags; beyond that the lists grow as usual.
    constexpr qsizetype expectedLinksPerAsset = 8;
    rows.reserve(assetCount, expectedLinksPerAsset);
    Result<SqliteStatement> query =
        db.prepare(QStringLiteral("SELECT assetID, %1, rowid FROM %2 ORDER BY assetID, %1")
                       .arg(links.linkedColumn, links.table));
    if (!query)
        return VoidResult::failure(query.error());
    QByteArray currentAssetText;
    bool currentAssetReadable = false;
    // The links of the current asset with their rowids, until its group ends.
    std::vector<std::pair<qint64, Uuid>> groupLinks;
    const auto endGroup = [&] {
        std::sort(groupLinks.begin(), groupLinks.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[rowid, linked] : groupLinks)
            rows.linked.push_back(linked);
        groupLinks.clear();
    };
    // A library has few folders and tags, each linked to many assets: each id text is parsed once.
    QHash<QByteArray, std::optional<Uuid>> parsedIDs;
    for (;;) {
        const Result<bool> row = query->step();
        if (!row)
            return VoidResult::failure(row.error());
        if (!*row) {
            endGroup();
            return success();
        }
        if (query->isNull(1))
            continue;
        const QByteArrayView assetText = query->utf8(0);
        if (assetText != currentAssetText) {
            endGroup();
            currentAssetText = assetText.toByteArray();
            // Links of an asset whose id cannot be read belong to no one and are passed over; so do
            // links in another spelling of an asset's id, whose row the load refuses too.
            const std::optional<Uuid> asset = recordsql::parseAssetId(assetText);
            currentAssetReadable = asset.has_value();
            if (asset)
                rows.groups.push_back({*asset, qsizetype(rows.linked.size())});
        }
        if (!currentAssetReadable)
            continue;
        const QByteArrayView linkedText = query->utf8(1);
        auto parsed = parsedIDs.constFind(QByteArray::fromRawData(linkedText.data(), linkedText.size()));
        if (parsed == parsedIDs.cend())
            parsed = parsedIDs.insert(linkedText.toByteArray(), recordsql::parseUuid(linkedText));
        if (*parsed)
            groupLinks.emplace_back(query->integer(2), **parsed);
    }
}

// Attaches the groups in [firstGroup, endGroup): each writes the list of an asset of its own.
void attachLinks(const LinkRows &rows, qsizetype firstGroup, qsizetype endGroup,
                 const AssetPositions &positions, const ListSlots &filledSlots, QList<Uuid> Asset::*list) {
    ArrayBlocks<Uuid> lists;
    for (qsizetype index = firstGroup; index < endGroup; ++index) {
        const qsizetype first = rows.groups[size_t(index)].first;
        const qsizetype end = rows.end(index);
        if (first == end)
            continue;
        // Links of assets that are gone belong to no one and are passed over.
        if (const qsizetype position = positions.find(rows, index); position >= 0)
            filledSlots.slotAt(position)->*list = lists.list(rows.linked.data() + first, rows.linked.data() + end);
    }
}

} // namespace

int readersWorthStarting(int cores) {
    constexpr int mostReaders = 3;
    return std::clamp(cores, 1, mostReaders);
}

Result<AssetList> load(SqlitePool::SnapshotReaders &readers, QStringList *unreadableRows) {
    using Outcome = Result<AssetList>;
    // The texts of a list loaded before, once nothing holds them any more, make room for this one's.
    ArrayBlockStore::releaseUnreferenced();
    const Result<std::vector<qint64>> rowids = readRowids(readers.connection(0));
    if (!rowids)
        return Outcome::failure(rowids.error());
    const auto rowCount = qsizetype(rowids->size());
    const std::vector<Piece> pieces = cutIntoPieces(
        *rowids, std::clamp<qsizetype>(rowCount / minimumRowsPerPiece, 1, readers.size() * piecesPerReader));

    // The link tables are read first, on two threads, while the others start on the rows.
    enum FirstTasks { TagLinks, FolderLinks, FirstPiece };
    LinkRows tagRows;
    LinkRows folderRows;
    ListSlots list(rowCount);
    // All pieces fill one set of blocks, so that only one is left part-filled.
    EmbeddingBlocks embeddings;
    // What rows share is kept per reader, across the pieces it reads: one thread uses each.
    std::vector<std::unique_ptr<AssetRecord::Sharing>> sharings;
    for (int reader = 0; reader < readers.size(); ++reader)
        sharings.push_back(std::make_unique<AssetRecord::Sharing>(embeddings));
    const auto sharingOf = [&](SqliteConnection &db) -> AssetRecord::Sharing & {
        int reader = 0;
        while (reader + 1 < readers.size() && &readers.connection(reader) != &db)
            ++reader;
        return *sharings[size_t(reader)];
    };
    std::optional<ScanPageCache> scanCache(std::in_place, readers);
    // One list for each piece, so that the threads share none.
    std::vector<QStringList> unreadableByPiece(pieces.size());
    const VoidResult read =
        readers.runTasks(FirstPiece + int(pieces.size()), [&](SqliteConnection &db, int task) -> VoidResult {
            switch (task) {
            case TagLinks:
                return readLinks(db, AssetLinkTable::tags, rowCount, tagRows);
            case FolderLinks:
                return readLinks(db, AssetLinkTable::folders, rowCount, folderRows);
            default:
                return readPiece(db, pieces[size_t(task - FirstPiece)], sharingOf(db), list,
                                 unreadableByPiece[size_t(task - FirstPiece)]);
            }
        });
    scanCache.reset();
    list.close(); // also after a failure, so that the list destroys the assets the pieces made
    if (!read)
        return Outcome::failure(read.error());
    if (unreadableRows) {
        for (const QStringList &piece : unreadableByPiece)
            unreadableRows->append(piece);
    }

    // The links are attached slot by slot, the slots of rows that could not be read still in place.
    AssetPositions positions;
    positions.reserve(rowCount);
    for (qsizetype slot = 0; slot < rowCount; ++slot) {
        if (list.filled[size_t(slot)])
            positions.add(list.slotAt(slot)->id, slot);
    }
    // Each link table in a few runs of groups, attached side by side.
    constexpr int runsPerTable = 4;
    // Attaching cannot fail: there is no outcome to look at.
    (void)runInParallel(readers.size(), 2 * runsPerTable, [&](int, int task) -> VoidResult {
        const bool tags = task < runsPerTable;
        const LinkRows &rows = tags ? tagRows : folderRows;
        const auto groupCount = qsizetype(rows.groups.size());
        const int run = task % runsPerTable;
        attachLinks(rows, groupCount * run / runsPerTable, groupCount * (run + 1) / runsPerTable, positions,
                    list, tags ? &Asset::tagIDs : &Asset::folderIDs);
        return success();
    });
    // An asset filed before the join table existed has only the legacy column.
    for (qsizetype slot = 0; slot < rowCount; ++slot) {
        Asset &asset = *list.slotAt(slot);
        if (asset.folderIDs.isEmpty() && list.legacyFolderIDs[size_t(slot)])
            asset.folderIDs = {*list.legacyFolderIDs[size_t(slot)]};
    }
    if (std::find(list.filled.begin(), list.filled.end(), 0) != list.filled.end())
        list.removeEmpty();
    return std::move(list.assets);
}

} // namespace tarvel::assetlistload
