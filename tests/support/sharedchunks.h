#pragma once

#include "model/assetlist.h"

#include <QSet>

namespace tarvel::test {

// How many chunks of `before`, a copy of a list taken earlier, the list `after` still holds: the chunks a
// change of the list did not copy.
inline qsizetype sharedChunks(const AssetList &before, const AssetList &after) {
    QSet<const Asset *> held;
    for (qsizetype chunk = 0; chunk < after.chunkCount(); ++chunk)
        held.insert(after.chunk(chunk).data());
    qsizetype shared = 0;
    for (qsizetype chunk = 0; chunk < before.chunkCount(); ++chunk)
        shared += held.contains(before.chunk(chunk).data()) ? 1 : 0;
    return shared;
}

} // namespace tarvel::test
