#pragma once

#include "model/assetlist.h"

#include <QList>

namespace tarvel {

// How far the open library's analysis has come, counted over the assets outside the trash: how many there
// are, how many carry a caption (an empty one counts as none) and how many have an embedding (with or
// without a caption). Counted afresh from the manager's list each time a row is drawn.
struct AnalysisCounts {
    qint64 active = 0;
    qint64 tagged = 0;
    qint64 embedded = 0;

    static AnalysisCounts of(const AssetList &assets);
    bool operator==(const AnalysisCounts &) const = default;
};

} // namespace tarvel
