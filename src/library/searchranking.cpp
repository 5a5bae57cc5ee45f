#include "library/searchranking.h"

#include "library/searchattributes.h"
#include "library/searchindex.h"
#include "library/searchvocabulary.h"
#include "platform/parallelblocks.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace tarvel {

namespace {

// Points a term earns for matching at a word start in each field.
constexpr int namePoints = 100;
constexpr int summaryPoints = 80;
constexpr int captionPoints = 80;
constexpr int screenTypePoints = 70;
constexpr int contentSubtypePoints = 70;
constexpr int ocrTextPoints = 60;
constexpr int notesPoints = 50;
constexpr int coreComponentsPoints = 50;
constexpr int highLevelTagPoints = 70;
constexpr int uiElementTagPoints = 50;
constexpr int libraryTagPoints = 40;
constexpr int freeComponentsPoints = 40;
constexpr int labelsPoints = 30;
// Synonym variants count for less than the query as typed.
constexpr double synonymWeight = 0.9;
// Assets scored by one task of the thread pool.
constexpr qsizetype rankingBlockSize = 4096;

bool matches(const QString &term, QStringView text) {
    return !text.isEmpty() && SearchVocabulary::matchesAtWordStart(term, text);
}

bool matchesAny(const QString &term, const QStringList &texts) {
    return std::any_of(texts.cbegin(), texts.cend(), [&term](const QString &text) { return matches(term, text); });
}

// The points of one term over the folded texts of the asset at `position` of `index`; `libraryTagMatches`
// says whether the term starts a word of one of the asset's library tag names.
int termPoints(const QString &term, const SearchIndex &index, qsizetype position, bool libraryTagMatches) {
    using Field = SearchIndex::TextField;
    const SearchIndex::Entry &entry = index.entry(position);
    const auto field = [&](Field field) { return index.textFieldAt(position, field); };
    const std::pair<QStringView, int> singleFields[] = {
        {field(Field::name), namePoints},
        {entry.loweredSummary, summaryPoints},
        {field(Field::caption), captionPoints},
        {entry.loweredScreenType, screenTypePoints},
        {entry.loweredContentSubtype, contentSubtypePoints},
        {field(Field::ocrText), ocrTextPoints},
        {field(Field::notes), notesPoints},
        {field(Field::coreComponents), coreComponentsPoints},
        {field(Field::freeComponents), freeComponentsPoints},
        {field(Field::labels), labelsPoints},
    };
    int points = 0;
    for (const auto &[text, fieldPoints] : singleFields) {
        if (matches(term, text))
            points += fieldPoints;
    }
    if (matchesAny(term, entry.loweredHighLevelTags))
        points += highLevelTagPoints;
    if (matchesAny(term, entry.loweredUIElementTags))
        points += uiElementTagPoints;
    if (libraryTagMatches)
        points += libraryTagPoints;
    return points;
}

// The attribute score of the query for an asset's attributes, and whether they contradict it.
struct AttributeVerdict {
    qint64 score = 0;
    bool contradicts = false;
};

// Each term's library tags: the ids of the tags whose lower-cased name the term starts a word of.
QList<QSet<Uuid>> tagsMatchingTerms(const QStringList &terms, const QHash<Uuid, QString> &tagNames) {
    QList<QSet<Uuid>> matching;
    matching.reserve(terms.size());
    for (const QString &term : terms) {
        QSet<Uuid> ids;
        for (auto tag = tagNames.cbegin(); tag != tagNames.cend(); ++tag) {
            if (matches(term, tag.value()))
                ids.insert(tag.key());
        }
        matching.append(ids);
    }
    return matching;
}

bool carriesAny(const QList<Uuid> &tagIDs, const QSet<Uuid> &tags) {
    return !tags.isEmpty() &&
           std::any_of(tagIDs.cbegin(), tagIDs.cend(), [&tags](const Uuid &id) { return tags.contains(id); });
}

// Scores the assets of one search. The attribute verdict depends only on the five attribute values, which
// few combinations cover in a library, so it is worked out once per combination.
class Scorer final {
public:
    Scorer(const QStringList &terms, const QString &loweredQuery, const QList<QSet<Uuid>> &tagsMatchingTerms)
        : m_terms(terms)
        , m_loweredQuery(loweredQuery)
        , m_tagsMatchingTerms(tagsMatchingTerms) {}

    qint64 score(const SearchIndex &index, qsizetype position) {
        const SearchIndex::Entry &entry = index.entry(position);
        qint64 keywordScore = 0;
        for (qsizetype term = 0; term < m_terms.size(); ++term) {
            const double weight = term == 0 ? 1.0 : synonymWeight;
            const bool tagMatches = carriesAny(entry.tagIDs, m_tagsMatchingTerms[term]);
            keywordScore =
                std::max(keywordScore, qint64(weight * termPoints(m_terms[term], index, position, tagMatches)));
        }
        const AttributeVerdict attributes = verdictFor(entry);
        const qint64 score = std::max(keywordScore, attributes.score);
        if (score >= 1 && attributes.score == 0 && attributes.contradicts)
            return 0;
        return score;
    }

private:
    AttributeVerdict verdictFor(const SearchIndex::Entry &entry) {
        const AttributesKey key{&entry.attributes, entry.attributesHash};
        const auto known = m_verdicts.find(key);
        if (known != m_verdicts.end())
            return known->second;
        const AttributeVerdict verdict{
            SearchVocabulary::attributeFilterScore(m_loweredQuery, entry.attributes),
            SearchVocabulary::contradictsAttributeFilters(m_loweredQuery, entry.attributes)};
        m_verdicts.emplace(key, verdict);
        return verdict;
    }

    const QStringList &m_terms;
    const QString &m_loweredQuery;
    const QList<QSet<Uuid>> &m_tagsMatchingTerms;
    // The attributes of an entry, which outlives the scorer, with the hash the index worked out once.
    struct AttributesKey {
        const SearchAttributes *attributes;
        size_t hash;
        bool operator==(const AttributesKey &other) const { return *attributes == *other.attributes; }
    };
    struct AttributesHash {
        size_t operator()(const AttributesKey &key) const noexcept { return key.hash; }
    };
    std::unordered_map<AttributesKey, AttributeVerdict, AttributesHash> m_verdicts;
};

QHash<Uuid, QString> loweredTagNames(const QList<Tag> &tags) {
    QHash<Uuid, QString> names;
    for (const Tag &tag : tags)
        names.insert(tag.id, tag.name.toLower());
    return names;
}

} // namespace

qint64 SearchRanking::scoreAsset(const Asset &asset, const QStringList &terms, const QString &loweredQuery,
                                 const QHash<Uuid, QString> &tagNames) {
    const QList<QSet<Uuid>> matchingTags = tagsMatchingTerms(terms, tagNames);
    return Scorer(terms, loweredQuery, matchingTags).score(SearchIndex(QList<Asset>{asset}), 0);
}

QList<Asset> SearchRanking::rank(const QList<Tag> &tags, const QList<Asset> &assets, const QStringList &terms,
                                 const QString &loweredQuery, const SemanticScores &semanticScores,
                                 qsizetype limit) {
    const SearchIndex index(assets);
    QList<Asset> ranked;
    for (const qsizetype position : rank(tags, index, terms, loweredQuery, semanticScores, limit))
        ranked.append(assets[position]);
    return ranked;
}

QList<qsizetype> SearchRanking::rank(const QList<Tag> &tags, const SearchIndex &index,
                                     const QStringList &terms, const QString &loweredQuery,
                                     const SemanticScores &semanticScores, qsizetype limit) {
    const QList<QSet<Uuid>> matchingTags = tagsMatchingTerms(terms, loweredTagNames(tags));

    // The assets are scored in blocks on several threads, each block with a scorer of its own; the scores
    // land by position, so the order of the library is kept whatever block finishes first.
    QList<qint64> scores(index.size(), 0);
    const qsizetype blockCount = (index.size() + rankingBlockSize - 1) / rankingBlockSize;
    runBlocksInParallel(blockCount, [&](qsizetype block) {
        Scorer scorer(terms, loweredQuery, matchingTags);
        const qsizetype end = std::min(index.size(), (block + 1) * rankingBlockSize);
        for (qsizetype position = block * rankingBlockSize; position < end; ++position) {
            const SearchIndex::Entry &entry = index.entry(position);
            if (entry.isInTrash)
                continue;
            qint64 score = scorer.score(index, position);
            const auto similarity = semanticScores.constFind(entry.id);
            if (similarity != semanticScores.cend()) {
                const qint64 semantic = qint64(*similarity * 100.0f);
                score = std::max(score, semantic);
                if (semantic >= 1)
                    score += semantic / 2;
            }
            scores[position] = score;
        }
    });

    struct Scored {
        qsizetype position;
        qint64 score;
    };
    QList<Scored> kept;
    for (qsizetype position = 0; position < index.size(); ++position) {
        if (scores[position] >= 1)
            kept.append({position, scores[position]});
    }
    // Highest score first; equal scores keep the library's order.
    const auto better = [](const Scored &a, const Scored &b) {
        return a.score != b.score ? a.score > b.score : a.position < b.position;
    };
    const qsizetype count = std::clamp<qsizetype>(limit, 0, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + count, kept.end(), better);
    QList<qsizetype> ranked;
    ranked.reserve(count);
    for (qsizetype place = 0; place < count; ++place)
        ranked.append(kept[place].position);
    return ranked;
}

} // namespace tarvel
