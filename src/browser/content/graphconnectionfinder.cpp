#include "browser/content/graphconnectionfinder.h"

#include <QHash>

#include <algorithm>

namespace tarvel::graphconnections {

namespace {

// Fallback weights of the centre's neighbours: a shared tag counts more than a shared word.
constexpr double centerTagWeight = 2;
constexpr double centerKeywordWeight = 0.6;
// Filler scores of an expansion, kept between 0.15 and 0.9 so they never look like strong matches.
constexpr double expansionTagWeight = 0.12;
constexpr double expansionKeywordWeight = 0.04;
constexpr double expansionMinimumScore = 0.15;
constexpr double expansionMaximumScore = 0.9;

// Calls `visit` with every analysis word of the asset, trimmed, non-empty, not yet lower-cased.
template <typename Visit> void forEachKeyword(const Asset &asset, Visit visit) {
    const auto offer = [&visit](QStringView text) {
        const QStringView trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            visit(trimmed);
    };
    for (const QStringView piece : QStringView(asset.aiLabels).tokenize(u','))
        offer(piece);
    for (const std::optional<QString> *field : {&asset.aiScreenType, &asset.aiContentSubtype, &asset.aiPlatform,
                                                &asset.aiSurface, &asset.aiColorScheme, &asset.aiNavPattern}) {
        if (*field)
            offer(**field);
    }
    for (const QString &component : asset.aiComponentsCore)
        offer(component);
    for (const QString &component : asset.aiComponentsFree)
        offer(component);
}

bool isCandidate(const Asset &asset, const Uuid &centerID) { return !asset.isInTrash && asset.id != centerID; }

// Takes `asset` unless its duplicate key is already seen; records the key.
bool admit(const Asset &asset, QSet<QString> &seenKeys) {
    const std::optional<QString> key = duplicateKey(asset);
    if (!key)
        return true;
    if (seenKeys.contains(*key))
        return false;
    seenKeys.insert(*key);
    return true;
}

float clampedSimilarity(double score) { return float(std::clamp(score, 0.0, 1.0)); }

} // namespace

int centerSearchLimit(int limit) { return std::max(200, 3 * limit); }

int expansionSearchLimit(int limit) { return std::max(12, 6 * limit); }

std::optional<QString> duplicateKey(const Asset &asset) {
    if (const QString hash = asset.fileHash.trimmed(); !hash.isEmpty())
        return QStringLiteral("hash:") + hash;
    if (const QString path = asset.filePath.trimmed(); !path.isEmpty())
        return QStringLiteral("path:") + path;
    return std::nullopt;
}

QSet<QString> keywords(const Asset &asset) {
    QSet<QString> words;
    forEachKeyword(asset, [&words](QStringView word) { words.insert(word.toString().toLower()); });
    return words;
}

int sharedKeywordCount(const Asset &asset, const QSet<QString> &reference) {
    if (reference.isEmpty())
        return 0;
    // Lower-casing allocates: only words of a length the reference has are compared at all.
    QSet<qsizetype> lengths;
    for (const QString &word : reference)
        lengths.insert(word.size());
    QSet<QString> shared;
    forEachKeyword(asset, [&](QStringView word) {
        if (!lengths.contains(word.size()))
            return;
        QString lowered = word.toString().toLower();
        if (reference.contains(lowered))
            shared.insert(std::move(lowered));
    });
    return int(shared.size());
}

int sharedTagCount(const Asset &asset, const QSet<Uuid> &reference) {
    if (reference.isEmpty())
        return 0;
    QSet<Uuid> shared;
    for (const Uuid &tag : asset.tagIDs) {
        if (reference.contains(tag))
            shared.insert(tag);
    }
    return int(shared.size());
}

QList<GraphConnection> centerConnections(const QList<Asset> &assets, const Asset &center,
                                         const QList<ScoredAsset> &similar, int limit) {
    QList<GraphConnection> taken;
    QHash<Uuid, double> scores;
    for (const ScoredAsset &match : similar) {
        if (match.assetID == center.id)
            continue;
        double &score = scores[match.assetID];
        score = std::max(score, double(match.score));
    }
    const QSet<Uuid> centerTags(center.tagIDs.cbegin(), center.tagIDs.cend());
    const QSet<QString> centerWords = keywords(center);
    const bool hasFallback = !centerTags.isEmpty() || !centerWords.isEmpty();

    // One pass in library order: fallback scores, and the scored candidates in that order, so that a
    // stable sort by score breaks ties by library order. Trashed assets are never shown, even when the
    // search still knows their vectors.
    struct Scored {
        qsizetype index = 0;
        double score = 0;
    };
    QList<Scored> scored;
    bool hasCandidates = false;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Asset &asset = assets[index];
        if (!isCandidate(asset, center.id))
            continue;
        hasCandidates = true;
        double score = scores.value(asset.id, 0);
        if (hasFallback) {
            const double fallback = centerTagWeight * sharedTagCount(asset, centerTags) +
                                    centerKeywordWeight * sharedKeywordCount(asset, centerWords);
            score = std::max(score, fallback);
        }
        if (score > 0)
            scored.append({index, score});
    }
    if (!hasCandidates)
        return taken;
    double normaliser = 1;
    for (const Scored &entry : scored)
        normaliser = std::max(normaliser, entry.score);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored &left, const Scored &right) { return left.score > right.score; });

    QSet<QString> seenKeys;
    if (const std::optional<QString> key = duplicateKey(center))
        seenKeys.insert(*key);
    QSet<Uuid> scoredIDs;
    for (const Scored &entry : scored) {
        const Asset &asset = assets[entry.index];
        scoredIDs.insert(asset.id);
        if (taken.size() < limit && admit(asset, seenKeys))
            taken.append({asset, clampedSimilarity(entry.score / normaliser)});
    }
    for (qsizetype index = 0; index < assets.size() && taken.size() < limit; ++index) {
        const Asset &asset = assets[index];
        if (isCandidate(asset, center.id) && !scoredIDs.contains(asset.id) && admit(asset, seenKeys))
            taken.append({asset, fillerSimilarity});
    }
    return taken;
}

QList<GraphConnection> expansionConnections(const QList<Asset> &assets, const Uuid &nodeID,
                                            const GraphContents &contents, const QList<ScoredAsset> &similar,
                                            int limit) {
    QList<GraphConnection> taken;
    const Asset *node = nullptr;
    QHash<Uuid, const Asset *> found;
    for (const ScoredAsset &match : similar)
        found.insert(match.assetID, nullptr);
    for (const Asset &asset : assets) {
        if (asset.id == nodeID)
            node = &asset;
        if (auto entry = found.find(asset.id); entry != found.end() && !*entry)
            *entry = &asset;
    }
    if (!node)
        return taken;

    QSet<QString> seenKeys = contents.duplicateKeys;
    QSet<Uuid> takenIDs;
    const auto isNew = [&](const Asset &asset) {
        return !asset.isInTrash && asset.id != contents.centerID && asset.id != nodeID &&
               !contents.connectionIDs.contains(asset.id) && !takenIDs.contains(asset.id);
    };
    const auto take = [&](const Asset &asset, double similarity) {
        taken.append({asset, clampedSimilarity(similarity)});
        takenIDs.insert(asset.id);
    };
    for (const ScoredAsset &match : similar) {
        if (taken.size() >= limit)
            break;
        const Asset *asset = found.value(match.assetID);
        if (asset && isNew(*asset) && admit(*asset, seenKeys))
            take(*asset, match.score);
    }
    if (taken.size() >= limit)
        return taken;
    const QSet<Uuid> nodeTags(node->tagIDs.cbegin(), node->tagIDs.cend());
    const QSet<QString> nodeWords = keywords(*node);
    for (const Asset &asset : assets) {
        if (taken.size() >= limit)
            break;
        if (!isNew(asset) || !admit(asset, seenKeys))
            continue;
        const double score = fillerSimilarity + expansionTagWeight * sharedTagCount(asset, nodeTags) +
                             expansionKeywordWeight * sharedKeywordCount(asset, nodeWords);
        take(asset, std::clamp(score, expansionMinimumScore, expansionMaximumScore));
    }
    return taken;
}

} // namespace tarvel::graphconnections
