#include "platform/hugepages.h"
#include "storage/assetrecord.h"
#include "storage/librarydatabase.h"
#include "storage/recordsql.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tarvel {

namespace {

struct LinkTable {
    QString table;
    QString linkedColumn; // the column beside "assetID"
};

const LinkTable tagLinks{QStringLiteral("assetTags"), QStringLiteral("tagID")};
const LinkTable folderLinks{QStringLiteral("assetFolders"), QStringLiteral("folderID")};

// One link row per id, in list order. An id listed twice is linked once: the link is a set, and a
// repeated id must not cost the user the whole edit through a key conflict.
VoidResult insertLinks(SqliteConnection &db, const LinkTable &links, const QString &assetID,
                       const QList<Uuid> &ids) {
    if (ids.isEmpty())
        return success();
    Result<SqliteStatement> insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (assetID, %2) VALUES (?, ?)").arg(links.table, links.linkedColumn));
    if (!insert)
        return VoidResult::failure(insert.error());
    QSet<Uuid> linked;
    for (const Uuid &id : ids) {
        if (linked.contains(id))
            continue;
        linked.insert(id);
        if (const VoidResult bound = insert->bind({assetID, id.toString()}); !bound)
            return bound;
        if (const VoidResult ran = insert->run(); !ran)
            return ran;
    }
    return success();
}

VoidResult replaceLinks(SqliteConnection &db, const LinkTable &links, const QString &assetID,
                        const QList<Uuid> &ids) {
    if (const VoidResult deleted =
            db.execute(QStringLiteral("DELETE FROM %1 WHERE assetID = ?").arg(links.table), {assetID});
        !deleted)
        return deleted;
    return insertLinks(db, links, assetID, ids);
}

// Where each loaded asset sits in the list, by id. An id stored in another text than the canonical
// one is remembered apart: the link tables hold an asset's id exactly as its row does, and only links
// with that same text belong to it.
class AssetPositions final {
public:
    void reserve(qsizetype count) { m_positions.reserve(count); }

    void add(const Uuid &id, qsizetype position, const QByteArray &nonCanonicalIdText) {
        m_positions.insert(id, position);
        if (!nonCanonicalIdText.isEmpty())
            m_nonCanonicalTexts.insert(position, nonCanonicalIdText);
    }

    // The position of the asset whose stored id is exactly `idText`, or -1.
    qsizetype find(QByteArrayView idText) const {
        const std::optional<Uuid> id = recordsql::parseUuid(idText);
        if (!id)
            return -1;
        const qsizetype position = m_positions.value(*id, -1);
        if (position < 0)
            return -1;
        const auto stored = m_nonCanonicalTexts.constFind(position);
        const bool matches = stored == m_nonCanonicalTexts.cend() ? AssetRecord::isCanonicalIdText(idText)
                                                                   : *stored == idText;
        return matches ? position : -1;
    }

private:
    QHash<Uuid, qsizetype> m_positions;
    QHash<qsizetype, QByteArray> m_nonCanonicalTexts; // empty for a library this system wrote
};

// Reads every link row at once and hands each to the asset it belongs to. Ordered like the
// per-asset lookup by primary key would return them, so the lists come out the same.
VoidResult attachLinks(SqliteConnection &db, const LinkTable &links, const AssetPositions &positions,
                       const std::function<QList<Uuid> &(qsizetype)> &listOf) {
    Result<SqliteStatement> query =
        db.prepare(QStringLiteral("SELECT assetID, %1 FROM %2 ORDER BY assetID, %1")
                       .arg(links.linkedColumn, links.table));
    if (!query)
        return VoidResult::failure(query.error());
    // The rows of one asset come together: its position is looked up once, and its list is made
    // once, at its full size.
    QByteArray currentAssetID;
    qsizetype position = -1;
    std::vector<Uuid> collected;
    const auto handOver = [&] {
        if (position >= 0 && !collected.empty())
            listOf(position) = QList<Uuid>(collected.begin(), collected.end());
        collected.clear();
    };
    // A library has few folders and tags, each linked to many assets: each id text is parsed once.
    QHash<QByteArray, std::optional<Uuid>> parsedIDs;
    for (;;) {
        const Result<bool> row = query->step();
        if (!row)
            return VoidResult::failure(row.error());
        if (!*row) {
            handOver();
            return success();
        }
        if (query->isNull(1))
            continue;
        const QByteArrayView assetID = query->utf8(0);
        if (assetID != currentAssetID) {
            handOver();
            currentAssetID.resize(assetID.size());
            std::copy(assetID.begin(), assetID.end(), currentAssetID.begin());
            // Links of assets that are gone (or unreadable) belong to no one and are passed over.
            position = positions.find(assetID);
        }
        if (position < 0)
            continue;
        const QByteArrayView linkedID = query->utf8(1);
        auto parsed = parsedIDs.constFind(QByteArray::fromRawData(linkedID.data(), linkedID.size()));
        if (parsed == parsedIDs.cend())
            parsed = parsedIDs.insert(linkedID.toByteArray(), recordsql::parseUuid(linkedID));
        if (*parsed)
            collected.push_back(**parsed);
    }
}

} // namespace

VoidResult LibraryDatabase::insertAsset(const Asset &asset) {
    return insertAssets({asset});
}

VoidResult LibraryDatabase::insertAssets(const QList<Asset> &assets) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        for (const Asset &asset : assets) {
            const Result<QList<SqliteValue>> values = AssetRecord::fromAsset(asset);
            if (!values)
                return VoidResult::failure(values.error());
            if (const VoidResult inserted =
                    recordsql::insert(db, AssetRecord::table, AssetRecord::columns(), *values);
                !inserted)
                return inserted;
            const QString id = asset.id.toString();
            if (const VoidResult tagged = insertLinks(db, tagLinks, id, asset.tagIDs); !tagged)
                return tagged;
            if (const VoidResult filed = insertLinks(db, folderLinks, id, asset.folderIDs); !filed)
                return filed;
        }
        return success();
    });
}

VoidResult LibraryDatabase::updateAsset(const Asset &asset) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        const Result<QList<SqliteValue>> values = AssetRecord::fromAsset(asset);
        if (!values)
            return VoidResult::failure(values.error());
        if (const VoidResult updated =
                recordsql::updateById(db, AssetRecord::table, AssetRecord::columns(), *values);
            !updated)
            return updated;
        const QString id = asset.id.toString();
        if (const VoidResult tagged = replaceLinks(db, tagLinks, id, asset.tagIDs); !tagged)
            return tagged;
        return replaceLinks(db, folderLinks, id, asset.folderIDs);
    });
}

VoidResult LibraryDatabase::deleteAsset(const Uuid &id) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        const QString idText = id.toString();
        if (const VoidResult deleted =
                db.execute(QStringLiteral("DELETE FROM assets WHERE id = ?"), {idText});
            !deleted)
            return deleted;
        // Nothing would read the links of a deleted asset again; they only take up room.
        if (const VoidResult untagged = replaceLinks(db, tagLinks, idText, {}); !untagged)
            return untagged;
        return replaceLinks(db, folderLinks, idText, {});
    });
}

VoidResult LibraryDatabase::updateFileHash(const Uuid &id, const QString &hash) {
    return writeIfOpen([&](SqliteConnection &db) {
        return db.execute(QStringLiteral("UPDATE assets SET fileHash = ? WHERE id = ?"),
                          {hash, id.toString()});
    });
}

VoidResult LibraryDatabase::updateEmbedding(const Uuid &id, const QByteArray &embedding) {
    return writeIfOpen([&](SqliteConnection &db) {
        return db.execute(QStringLiteral("UPDATE assets SET embedding = ? WHERE id = ?"),
                          {embedding, id.toString()});
    });
}

Result<QList<Asset>> LibraryDatabase::fetchAllAssets() {
    return readIfOpen<Asset>([](SqliteConnection &db) -> Result<QList<Asset>> {
        using Outcome = Result<QList<Asset>>;
        // Three queries (rows, tag links, folder links) instead of two per asset: a library of
        // 100,000 assets opens in a fraction of the time, with the same result. The list is sized
        // up front, as growing a list of that many assets step by step moves them again and again.
        const Result<QStringList> count = db.selectTexts(QStringLiteral("SELECT count(*) FROM assets"));
        if (!count)
            return Outcome::failure(count.error());
        const qsizetype expected = count->value(0).toLongLong();
        QList<Asset> assets;
        assets.reserve(expected);
        // 100,000 assets take some 80 MB of list before their values: one block, touched once.
        adviseHugePages(assets.data(), assets.capacity() * qsizetype(sizeof(Asset)));
        QList<std::optional<Uuid>> legacyFolderIDs;
        legacyFolderIDs.reserve(expected);
        AssetPositions positions;
        positions.reserve(expected);
        AssetRecord::Sharing sharing;
        const VoidResult read = recordsql::forEachRecord(
            db, AssetRecord::table, recordsql::selectAll(AssetRecord::table, AssetRecord::columns()),
            [&sharing](const SqliteStatement &row) { return AssetRecord::fromRow(row, sharing); },
            [&](AssetRecord::Row &&row) {
                positions.add(row.asset.id, assets.size(), row.nonCanonicalIdText);
                legacyFolderIDs.append(row.legacyFolderID);
                assets.append(std::move(row.asset));
            });
        if (!read)
            return Outcome::failure(read.error());

        if (const VoidResult tagged = attachLinks(
                db, tagLinks, positions, [&](qsizetype i) -> QList<Uuid> & { return assets[i].tagIDs; });
            !tagged)
            return Outcome::failure(tagged.error());
        if (const VoidResult filed =
                attachLinks(db, folderLinks, positions,
                            [&](qsizetype i) -> QList<Uuid> & { return assets[i].folderIDs; });
            !filed)
            return Outcome::failure(filed.error());
        // An asset filed before the join table existed has only the legacy column.
        for (qsizetype i = 0; i < assets.size(); ++i) {
            if (assets[i].folderIDs.isEmpty() && legacyFolderIDs[i])
                assets[i].folderIDs = {*legacyFolderIDs[i]};
        }
        return assets;
    });
}

Result<QList<std::pair<Uuid, QByteArray>>> LibraryDatabase::fetchEmbeddings() {
    using Pair = std::pair<Uuid, QByteArray>;
    return readIfOpen<Pair>([](SqliteConnection &db) -> Result<QList<Pair>> {
        Result<SqliteStatement> query =
            db.prepare(QStringLiteral("    SELECT id, embedding FROM assets\n"
                                      "    WHERE embedding IS NOT NULL AND isInTrash = 0"));
        if (!query)
            return Result<QList<Pair>>::failure(query.error());
        QList<Pair> pairs;
        for (;;) {
            const Result<bool> row = query->step();
            if (!row)
                return Result<QList<Pair>>::failure(row.error());
            if (!*row)
                return pairs;
            if (query->isNull(0) || query->isNull(1))
                continue;
            if (const std::optional<Uuid> id = recordsql::parseUuid(query->utf8(0)))
                pairs.append({*id, query->blob(1)});
        }
    });
}

} // namespace tarvel
