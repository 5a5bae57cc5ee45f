#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "model/tag.h"
#include "platform/uuid.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

class SearchIndex;

// The ranking of a text search: a keyword score per asset over its name, notes, library tags and analysis
// fields, the analysis-attribute score, and the merge with embedding similarity. Pure functions over value
// snapshots, safe to run off the main thread.
struct SearchRanking final {
    SearchRanking() = delete;

    // Asset id to the similarity of its embedding to the query's.
    using SemanticScores = QHash<Uuid, float>;

    // The keyword score of one asset for the terms of an expanded query (the lowered query first); 0 when
    // the asset holds an analysis attribute the query rules out. `tagNames` maps tag ids to lower-cased names.
    static qint64 scoreAsset(const Asset &asset, const QStringList &terms, const QString &loweredQuery,
                             const QHash<Uuid, QString> &tagNames);

    // The assets outside the trash that score at least 1, best first, equal scores in list order, at most
    // `limit`.
    static QList<Asset> rank(const QList<Tag> &tags, const AssetList &assets, const QStringList &terms,
                             const QString &loweredQuery, const SemanticScores &semanticScores, qsizetype limit);
    // The same ranking over an index of a list, as positions in that list: a search over an index kept
    // from search to search only matches texts folded before.
    static QList<qsizetype> rank(const QList<Tag> &tags, const SearchIndex &index, const QStringList &terms,
                                 const QString &loweredQuery, const SemanticScores &semanticScores,
                                 qsizetype limit);
};

} // namespace tarvel
