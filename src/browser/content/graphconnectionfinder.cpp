#include "browser/content/graphconnectionfinder.h"

#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywords.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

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

// A hash of the word as lower-cased, computed without writing it out (FNV-1a over the UTF-16 units).
quint64 loweredHash(QStringView word) {
    quint64 hash = 14695981039346656037ull;
    for (const QChar character : word)
        hash = (hash ^ lowered(character).unicode()) * 1099511628211ull;
    return hash;
}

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

// Counts an asset's analysis words that a reference set holds, each once, without allocating or writing
// per word: a word is compared only when its length and its lower-cased hash match a reference word. An
// expansion's filler runs it over the candidates in library order.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QSet<QString> &reference) {
        for (const QString &word : reference) {
            m_words.append({word, loweredHash(word)});
            m_lengths |= lengthBit(word.size());
        }
    }
    bool isEmpty() const { return m_words.isEmpty(); }

    int sharedCount(const Asset &asset) const {
        if (m_words.isEmpty())
            return 0;
        QVarLengthArray<bool, 64> seen(m_words.size(), false);
        int count = 0;
        forEachKeyword(asset, [&](QStringView word) {
            if (!(m_lengths & lengthBit(word.size())))
                return;
            const quint64 hash = loweredHash(word);
            for (qsizetype index = 0; index < m_words.size(); ++index) {
                const Word &candidate = m_words[index];
                if (candidate.hash == hash && !seen[index] && matches(word, candidate.text)) {
                    seen[index] = true;
                    ++count;
                    return;
                }
            }
        });
        return count;
    }

private:
    struct Word {
        QString text; // lower-cased
        quint64 hash = 0;
    };

    // One bit per word length, lengths of 63 and more sharing the last: a test without hashing.
    static quint64 lengthBit(qsizetype length) { return quint64(1) << std::min<qsizetype>(length, 63); }
    static bool matches(QStringView word, const QString &lower) {
        if (word.size() != lower.size())
            return false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (lowered(word[i]) != lower[i])
                return false;
        }
        return true;
    }

    QList<Word> m_words;
    quint64 m_lengths = 0;
};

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
    forEachKeyword(asset, [&words](QStringView word) {
        QString lowered;
        lowerInto(word, lowered);
        words.insert(lowered);
    });
    return words;
}

int sharedKeywordCount(const Asset &asset, const QSet<QString> &reference) {
    return KeywordMatcher(reference).sharedCount(asset);
}

int sharedTagCount(const Asset &asset, const QSet<Uuid> &reference) {
    if (reference.isEmpty())
        return 0;
    // Tag lists are short: a repeat is found by looking back, without a set per asset.
    const QList<Uuid> &tags = asset.tagIDs;
    int count = 0;
    for (auto tag = tags.cbegin(); tag != tags.cend(); ++tag) {
        if (reference.contains(*tag) && std::find(tags.cbegin(), tag, *tag) == tag)
            ++count;
    }
    return count;
}

QList<GraphConnection> centerConnections(const AssetList &assets, const Asset &center,
                                         const QList<ScoredAsset> &similar, int limit) {
    return centerConnections(assets, GraphKeywordIndex(assets, 0), center, similar, limit);
}

QList<GraphConnection> centerConnections(const AssetList &assets, const GraphKeywordIndex &index,
                                         const Asset &center, const QList<ScoredAsset> &similar, int limit) {
    Q_ASSERT(index.size() == assets.size());
    QList<GraphConnection> taken;
    // What each asset that shares something with the centre scores, by position; the positions touched
    // are listed, so that the pass is proportional to the matches rather than to the library.
    struct Tally {
        int sharedTags = 0;
        int sharedWords = 0;
        double embeddingScore = 0;
        bool isListed = false;
        bool hasScore = false;
    };
    std::vector<Tally> tallies(size_t(assets.size()));
    std::vector<qint32> listed;
    const auto tally = [&](qint32 position) -> Tally & {
        Tally &entry = tallies[size_t(position)];
        if (!entry.isListed) {
            entry.isListed = true;
            listed.push_back(position);
        }
        return entry;
    };
    for (const ScoredAsset &match : similar) {
        if (match.assetID == center.id)
            continue;
        if (const std::optional<qsizetype> position = index.positionOf(match.assetID)) {
            Tally &entry = tally(qint32(*position));
            entry.embeddingScore = std::max(entry.embeddingScore, double(match.score));
        }
    }
    // Shared tags count the distinct tags of an asset that the centre has, shared words the distinct
    // analysis words: the index lists each asset once per tag and per word.
    const QSet<Uuid> centerTags(center.tagIDs.cbegin(), center.tagIDs.cend());
    const QSet<QString> centerWords = keywords(center);
    const bool hasFallback = !centerTags.isEmpty() || !centerWords.isEmpty();
    for (const Uuid &tag : centerTags) {
        for (const qint32 position : index.positionsWithTag(tag))
            ++tally(position).sharedTags;
    }
    for (const QString &word : centerWords) {
        for (const qint32 position : index.positionsWithWord(word))
            ++tally(position).sharedWords;
    }

    // Trashed assets are never shown, even when the search still knows their vectors; the centre is
    // the first asset with its id.
    const std::optional<qsizetype> centerPosition = index.positionOf(center.id);
    const auto isCandidateAt = [&](qsizetype position) {
        return !index.isInTrash(position) && position != centerPosition;
    };
    struct Scored {
        qsizetype index = 0;
        double score = 0;
    };
    QList<Scored> scored;
    scored.reserve(qsizetype(listed.size()));
    double normaliser = 1;
    for (const qint32 position : listed) {
        if (!isCandidateAt(position))
            continue;
        Tally &entry = tallies[size_t(position)];
        double score = entry.embeddingScore;
        if (hasFallback)
            score = std::max(score, centerTagWeight * entry.sharedTags + centerKeywordWeight * entry.sharedWords);
        if (score > 0) {
            scored.append({position, score});
            entry.hasScore = true;
            normaliser = std::max(normaliser, score);
        }
    }

    // Best first, equal scores in library order. Only as much of the list is sorted as the taking reaches:
    // a few duplicates aside, that is the first handful of 100,000.
    const auto better = [](const Scored &left, const Scored &right) {
        return left.score > right.score || (left.score == right.score && left.index < right.index);
    };
    QSet<QString> seenKeys;
    if (const std::optional<QString> key = duplicateKey(center))
        seenKeys.insert(*key);
    qsizetype sortedEnd = 0;
    for (qsizetype position = 0; position < scored.size() && taken.size() < limit; ++position) {
        if (position == sortedEnd) {
            const qsizetype nextEnd = std::min(scored.size(), std::max<qsizetype>(64, 4 * sortedEnd));
            std::partial_sort(scored.begin() + sortedEnd, scored.begin() + nextEnd, scored.end(), better);
            sortedEnd = nextEnd;
        }
        const Scored &entry = scored[position];
        const Asset &asset = assets[entry.index];
        if (admit(asset, seenKeys))
            taken.append({asset, clampedSimilarity(entry.score / normaliser)});
    }
    for (qsizetype position = 0; position < assets.size() && taken.size() < limit; ++position) {
        if (isCandidateAt(position) && !tallies[size_t(position)].hasScore && admit(assets[position], seenKeys))
            taken.append({assets[position], fillerSimilarity});
    }
    return taken;
}

QList<GraphConnection> expansionConnections(const AssetList &assets, const Uuid &nodeID,
                                            const GraphContents &contents, const QList<ScoredAsset> &similar,
                                            int limit) {
    return expansionConnections(assets, GraphKeywordIndex(assets, 0), nodeID, contents, similar, limit);
}

QList<GraphConnection> expansionConnections(const AssetList &assets, const GraphKeywordIndex &index,
                                            const Uuid &nodeID, const GraphContents &contents,
                                            const QList<ScoredAsset> &similar, int limit) {
    Q_ASSERT(index.size() == assets.size());
    QList<GraphConnection> taken;
    const auto assetWithID = [&](const Uuid &id) -> const Asset * {
        const std::optional<qsizetype> position = index.positionOf(id);
        return position ? &assets[*position] : nullptr;
    };
    const Asset *node = assetWithID(nodeID);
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
        const Asset *asset = assetWithID(match.assetID);
        if (asset && isNew(*asset) && admit(*asset, seenKeys))
            take(*asset, match.score);
    }
    if (taken.size() >= limit)
        return taken;
    const QSet<Uuid> nodeTags(node->tagIDs.cbegin(), node->tagIDs.cend());
    const KeywordMatcher nodeWords(keywords(*node));
    for (const Asset &asset : assets) {
        if (taken.size() >= limit)
            break;
        if (!isNew(asset) || !admit(asset, seenKeys))
            continue;
        const double score = fillerSimilarity + expansionTagWeight * sharedTagCount(asset, nodeTags) +
                             expansionKeywordWeight * nodeWords.sharedCount(asset);
        take(asset, std::clamp(score, expansionMinimumScore, expansionMaximumScore));
    }
    return taken;
}

} // namespace tarvel::graphconnections
