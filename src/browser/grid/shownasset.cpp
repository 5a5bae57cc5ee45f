/*
 * Turns assets into the grid's light entries, with the aspect taken from JustifiedRowLayout;
 * listOf gives each its own index and leaves orderTime at 0.
 */
#include "browser/grid/shownasset.h"

#include "browser/grid/justifiedrowlayout.h"

namespace tarvel {

ShownAsset ShownAsset::of(const Asset &asset, qsizetype position, qint64 orderTime) {
    return {asset.id, position, orderTime, JustifiedRowLayout::displayAspect(asset)};
}

QList<ShownAsset> ShownAsset::listOf(const AssetList &assets) {
    QList<ShownAsset> shown;
    shown.reserve(assets.size());
    for (qsizetype position = 0; position < assets.size(); ++position)
        shown.append(of(assets.at(position), position));
    return shown;
}

} // namespace tarvel
