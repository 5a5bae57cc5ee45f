#pragma once

#include "browser/preview/graphconnection.h"
#include "model/assetlist.h"
#include "services/embeddingcache.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

class GraphKeywordIndex;

// Which assets the similarity graph connects, and how alike it shows them. Embedding similarity first;
// where that finds too little, shared tags and analysis keywords give a fallback score, and when even
// those find too little the graph is filled up with other assets at a low fixed similarity. Assets whose
// file hash, else file path, equals one already in the graph are left out as duplicates. Ties in score go
// by library order, so the same library gives the same graph in every run.
//
// Pure functions over a list of assets, its keyword index and the similarity search's answer, over the
// library's list as it was when the caller began. The centre's scores visit only the assets that share a
// tag or a word with the centre, so that a pass takes a millisecond or two in a library of 100,000.
namespace graphconnections {

// The score the similarity search must reach; and the similarity of filler assets.
inline constexpr float minimumSimilarity = 0.2f;
inline constexpr float fillerSimilarity = 0.2f;
// How many neighbours the centre and each expansion take.
inline constexpr int centerLimit = 4;
inline constexpr int expansionLimit = 2;

// How many results the similarity search is asked for.
int centerSearchLimit(int limit);
int expansionSearchLimit(int limit);

// "hash:" + the trimmed file hash, else "path:" + the trimmed file path; none when both are empty.
std::optional<QString> duplicateKey(const Asset &asset);
// The analysis words of an asset, trimmed and lower-cased: the comma-separated labels, the screen type,
// content subtype, platform, surface, colour scheme and navigation pattern, and the components.
QSet<QString> keywords(const Asset &asset);
// How many of the asset's analysis words are in `reference` (each counted once).
int sharedKeywordCount(const Asset &asset, const QSet<QString> &reference);
// How many distinct tags of `asset` are in `reference`.
int sharedTagCount(const Asset &asset, const QSet<Uuid> &reference);

// The centre's neighbours, best first: `similar` is the similarity search's answer for the centre.
// `index` is built over `assets`; without it, one is built for the call.
QList<GraphConnection> centerConnections(const AssetList &assets, const GraphKeywordIndex &index,
                                         const Asset &center, const QList<ScoredAsset> &similar, int limit);
QList<GraphConnection> centerConnections(const AssetList &assets, const Asset &center,
                                         const QList<ScoredAsset> &similar, int limit);

// What the graph already holds, for an expansion.
struct GraphContents {
    Uuid centerID;
    QSet<Uuid> connectionIDs;    // every neighbour shown, not the centre
    QSet<QString> duplicateKeys; // of the centre and of every neighbour
};

// New neighbours for the node `nodeID`: `similar` is the similarity search's answer for it. Never an
// asset already in the graph, nor one twice, nor two files with the same duplicate key. `index` is built
// over `assets`; without it, one is built for the call.
QList<GraphConnection> expansionConnections(const AssetList &assets, const GraphKeywordIndex &index,
                                            const Uuid &nodeID, const GraphContents &contents,
                                            const QList<ScoredAsset> &similar, int limit);
QList<GraphConnection> expansionConnections(const AssetList &assets, const Uuid &nodeID,
                                            const GraphContents &contents, const QList<ScoredAsset> &similar,
                                            int limit);

} // namespace graphconnections

} // namespace tarvel
