/*
 * Tallies the assets in a single pass; trashed ones are skipped before anything is counted, so
 * neither tagged nor embedded can exceed active.
 */
#include "screens/settings/analysiscounts.h"

namespace tarvel {

AnalysisCounts AnalysisCounts::of(const AssetList &assets) {
    AnalysisCounts counts;
    for (const Asset &asset : assets) {
        if (asset.isInTrash)
            continue;
        ++counts.active;
        if (asset.aiCaption && !asset.aiCaption->isEmpty())
            ++counts.tagged;
        if (asset.embedding)
            ++counts.embedded;
    }
    return counts;
}

} // namespace tarvel
