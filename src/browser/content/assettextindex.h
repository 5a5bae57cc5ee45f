#pragma once

#include "model/asset.h"

#include <QList>
#include <QString>

#include <vector>

namespace tarvel {

// The searchable text of every asset of one library list, built and lower-cased once, so that the search
// keystrokes that follow only search it: building and folding the texts of 100,000 assets took most of
// each search. Immutable once built, so reload passes on any thread share it.
class AssetTextIndex final {
public:
    // Keeps `libraryAssets` itself: while the index holds the list, its storage cannot be freed and reused
    // by another list, which keeps the identity test below sound.
    explicit AssetTextIndex(QList<Asset> libraryAssets);

    // Whether this was built over `libraryAssets` itself (the same shared list, not an equal copy): then
    // its texts are those of that list's assets.
    bool isBuiltOver(const QList<Asset> &libraryAssets) const;

    // The texts of `assets`, a list drawn from the indexed one in its order (a collection of the
    // library), one per asset; nullptr from the first asset not found in that order on.
    std::vector<const QString *> textsOf(const QList<Asset> &assets) const;

private:
    QList<Asset> m_assets;
    std::vector<QString> m_texts; // by position in m_assets
};

} // namespace tarvel
