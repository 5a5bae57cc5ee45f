#pragma once

#include "model/assetlist.h"
#include "platform/result.h"
#include "storage/sqlitepool.h"

#include <QList>
#include <QStringList>

namespace tarvel::assetlistload {

// Below this many rows a piece of the table is not worth a thread of its own.
constexpr qint64 minimumRowsPerPiece = 1000;

// The readers worth giving a load on a machine of `cores` processors: one per core, up to three. Most
// of a load is touching fresh memory, whose cost the whole machine shares; beyond three readers a
// 100,000-asset open got no faster, while each reader more added processor time of its own (its thread,
// connection and first blocks of fresh memory, and waits on the same memory as the others): on eight
// cores five readers spent a quarter more than three, in the same wall time.
int readersWorthStarting(int cores);

// Every asset of the table with its folder and tag links, in the table's row order, read on all of
// `readers` at once: the rows in pieces by row number, the two link tables beside them. A library of
// 100,000 assets spends most of its open turning rows into values and touching fresh memory for
// them, and both go faster on several cores. The result is the same as one reader's would be. A row
// that cannot be read is left out; why, when `unreadableRows` is given, is added to it, in row order.
Result<AssetList> load(SqlitePool::SnapshotReaders &readers, QStringList *unreadableRows = nullptr);

} // namespace tarvel::assetlistload
