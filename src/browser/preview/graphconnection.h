#pragma once

#include "model/asset.h"

namespace tarvel {

// One similar asset of a graph node: the asset and the score the similarity search gave it (higher is
// more alike, 0 to 1 as the graph uses it).
struct GraphConnection {
    Asset asset;
    float similarity = 0;

    bool operator==(const GraphConnection &) const = default;
};

// The phases of a space-held pan drag.
enum class GraphPanPhase { began, changed, ended };

} // namespace tarvel
