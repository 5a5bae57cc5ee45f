#include "browser/content/graphconnectionfinder.h"

#include <QHash>
#include <QtConcurrent>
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

// One character lower-cased; ASCII without the Unicode tables, since analysis words mostly are.
QChar lowered(QChar character) {
    const char16_t code = character.unicode();
    if (code < 128)
        return QChar(code >= u'A' && code <= u'Z' ? char16_t(code + 32) : code);
    return character.toLower();
}

// The word lower-cased one character at a time into `out`, which keeps its storage between calls.
void lowerInto(QStringView word, QString &out) {
    out.resize(word.size());
    for (qsizetype i = 0; i < word.size(); ++i)
        out[i] = lowered(word[i]);
}

// A hash of the word as lower-cased, computed without writing it out (FNV-1a over the UTF-16 units).
quint64 loweredHash(QStringView word) {
    quint64 hash = 14695981039346656037ull;
    for (const QChar character : word)
        hash = (hash ^ lowered(character).unicode()) * 1099511628211ull;
    return hash;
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

// Counts an asset's analysis words that a reference set holds, each once, without allocating or writing
// per word: a word is compared only when its length and its lower-cased hash match a reference word. The
// centre's pass runs it over every asset of the library.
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
    const KeywordMatcher centerWords(keywords(center));
    const bool hasFallback = !centerTags.isEmpty() || !centerWords.isEmpty();

    // The fallback scores of every candidate, in slices of the library scored side by side, each slice's
    // candidates kept in library order with their places, which break ties. Trashed assets are never
    // shown, even when the search still knows their vectors.
    struct Scored {
        qsizetype index = 0;
        double score = 0;
    };
    struct Slice {
        qsizetype begin = 0;
        qsizetype end = 0;
        QList<Scored> scored;
        bool hasCandidates = false;
    };
    constexpr qsizetype sliceSize = 8192;
    QList<Slice> slices;
    for (qsizetype begin = 0; begin < assets.size(); begin += sliceSize)
        slices.append({begin, std::min(assets.size(), begin + sliceSize), {}, false});
    QtConcurrent::blockingMap(slices, [&](Slice &slice) {
        for (qsizetype index = slice.begin; index < slice.end; ++index) {
            const Asset &asset = assets[index];
            if (!isCandidate(asset, center.id))
                continue;
            slice.hasCandidates = true;
            double score = scores.value(asset.id, 0);
            if (hasFallback) {
                const double fallback = centerTagWeight * sharedTagCount(asset, centerTags) +
                                        centerKeywordWeight * centerWords.sharedCount(asset);
                score = std::max(score, fallback);
            }
            if (score > 0)
                slice.scored.append({index, score});
        }
    });
    QList<Scored> scored;
    bool hasCandidates = false;
    for (const Slice &slice : std::as_const(slices)) {
        scored.append(slice.scored);
        hasCandidates = hasCandidates || slice.hasCandidates;
    }
    if (!hasCandidates)
        return taken;
    double normaliser = 1;
    for (const Scored &entry : scored)
        normaliser = std::max(normaliser, entry.score);
    std::vector<bool> hasScore(size_t(assets.size()), false);
    for (const Scored &entry : scored)
        hasScore[size_t(entry.index)] = true;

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
    for (qsizetype index = 0; index < assets.size() && taken.size() < limit; ++index) {
        const Asset &asset = assets[index];
        if (isCandidate(asset, center.id) && !hasScore[size_t(index)] && admit(asset, seenKeys))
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
