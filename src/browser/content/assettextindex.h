#pragma once

#include "model/asset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvel {

// The searchable text of every asset of one library list, built and lower-cased once and laid end to end,
// so that the search keystrokes that follow only scan it: building and folding the texts of 100,000
// assets took most of each search, and one scan of one text beats 100,000 short ones. Immutable once
// built, so reload passes on any thread share it.
class AssetTextIndex final {
public:
    // Keeps `libraryAssets` itself: while the index holds the list, its storage cannot be freed and reused
    // by another list, which keeps the identity test below sound. The texts of assets whose searchable
    // fields are unchanged since `previous` (an index of an earlier list) are taken from it: after one
    // asset changes, the index is made again in a fraction of the time.
    explicit AssetTextIndex(QList<Asset> libraryAssets, const AssetTextIndex *previous = nullptr);

    // Whether this was built over `libraryAssets` itself (the same shared list, not an equal copy): then
    // its texts are those of that list's assets.
    bool isBuiltOver(const QList<Asset> &libraryAssets) const;

    // By position in the indexed list, whether one of `terms` starts a word of the asset's searchable
    // text: the same answer as testing each asset's own text.
    std::vector<bool> matchesOf(const QStringList &terms) const;

    // The position in the indexed list of each asset of `assets`, a list drawn from it in its order (a
    // collection of the library); -1 from the first asset not found in that order on.
    std::vector<qsizetype> positionsOf(const QList<Asset> &assets) const;

private:
    QStringView textAt(qsizetype position) const;
    // The text of `asset` from this index when it holds the same asset with the same searchable fields.
    // `positionsByID` is the caller's, filled here on first need.
    std::optional<QStringView> unchangedText(const Asset &asset, qsizetype positionGuess,
                                             QHash<Uuid, qsizetype> &positionsByID) const;

    QList<Asset> m_assets;
    QString m_texts;                 // every asset's text, each followed by a line break
    std::vector<qsizetype> m_starts; // where each asset's text starts in m_texts, and the end
};

} // namespace tarvel
