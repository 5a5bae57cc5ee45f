#pragma once

#include "model/asset.h"
#include "platform/result.h"
#include "storage/sqlitepool.h"

#include <QList>

namespace tarvel::assetlistload {

// Below this many rows a piece of the table is not worth a thread of its own.
constexpr qint64 minimumRowsPerPiece = 1000;

// Every asset of the table with its folder and tag links, in the table's row order, read on all of
// `readers` at once: the rows in pieces by row number, the two link tables beside them. A library of
// 100,000 assets spends most of its open turning rows into values and touching fresh memory for
// them, and both go faster on several cores. The result is the same as one reader's would be.
Result<QList<Asset>> load(SqlitePool::SnapshotReaders &readers);

} // namespace tarvel::assetlistload
