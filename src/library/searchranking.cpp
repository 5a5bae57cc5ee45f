#include "library/searchranking.h"

#include "library/searchattributes.h"
#include "library/searchindex.h"
#include "library/searchvocabulary.h"
#include "platform/parallelblocks.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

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

// The points of one term over the folded texts of an asset, read from its index, its library tags aside.
int termPoints(const QString &term, const SearchIndex::AssetTexts &texts) {
    using Field = SearchIndex::TextField;
    const std::pair<QStringView, int> singleFields[] = {
        {texts.field(Field::name), namePoints},
        {texts.summary(), summaryPoints},
        {texts.field(Field::caption), captionPoints},
        {texts.screenType(), screenTypePoints},
        {texts.contentSubtype(), contentSubtypePoints},
        {texts.field(Field::ocrText), ocrTextPoints},
        {texts.field(Field::notes), notesPoints},
        {texts.field(Field::coreComponents), coreComponentsPoints},
        {texts.field(Field::freeComponents), freeComponentsPoints},
        {texts.field(Field::labels), labelsPoints},
    };
    int points = 0;
    for (const auto &[text, fieldPoints] : singleFields) {
        if (matches(term, text))
            points += fieldPoints;
    }
    const auto matchesATag = [&](SearchIndex::TagKind kind) {
        for (qsizetype index = 0; index < texts.tagCount(kind); ++index) {
            if (matches(term, texts.tag(kind, index)))
                return true;
        }
        return false;
    };
    if (matchesATag(SearchIndex::TagKind::highLevel))
        points += highLevelTagPoints;
    if (matchesATag(SearchIndex::TagKind::uiElement))
        points += uiElementTagPoints;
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
    return std::any_of(tagIDs.cbegin(), tagIDs.cend(), [&tags](const Uuid &id) { return tags.contains(id); });
}

// What the texts of an asset hold wherever each term occurs at a word start.
std::vector<WordStartSignature> wordsOf(const QStringList &terms) {
    std::vector<WordStartSignature> words;
    words.reserve(size_t(terms.size()));
    for (const QString &term : terms)
        words.push_back(WordStartSignature::requiredFor(term));
    return words;
}

double weightOf(qsizetype term) {
    return term == 0 ? 1.0 : synonymWeight;
}

// The terms whose points can raise an asset's keyword score. A term that another starts with finds a match
// wherever that one does (at the same word start, in the same text), so with a weight as high it earns at
// least as many points: "tab" makes "tabs bar", "tabbed" and "tabs" add nothing, and they are not looked for.
QList<qsizetype> termsThatCount(const QStringList &terms) {
    QList<qsizetype> counting;
    for (qsizetype term = 0; term < terms.size(); ++term) {
        bool dominated = false;
        for (qsizetype other = 0; other < terms.size() && !dominated; ++other) {
            dominated = other != term && weightOf(other) >= weightOf(term) &&
                        terms[term].startsWith(terms[other]) &&
                        (terms[other].size() < terms[term].size() || other < term);
        }
        if (!dominated)
            counting.append(term);
    }
    return counting;
}

// Scores the assets of one index for one search, from any number of threads at once. The attribute verdict
// depends only on the five attribute values, which few combinations cover in a library, so it is worked
// out once per combination.
class Scorer final {
public:
    Scorer(const SearchIndex &index, const QStringList &terms, const QString &loweredQuery,
           const QList<QSet<Uuid>> &tagsMatchingTerms)
        : m_index(index)
        , m_terms(terms)
        , m_tagsMatchingTerms(tagsMatchingTerms)
        , m_wordsOfTerms(wordsOf(terms))
        , m_countingTerms(termsThatCount(terms)) {
        m_verdicts.reserve(index.attributeClasses().size());
        for (const SearchAttributes &attributes : index.attributeClasses())
            m_verdicts.push_back({SearchVocabulary::attributeFilterScore(loweredQuery, attributes),
                                  SearchVocabulary::contradictsAttributeFilters(loweredQuery, attributes)});
    }

    // The score of the asset at `position`; `texts` is the caller's buffer for its texts.
    qint64 score(qsizetype position, SearchIndex::AssetTexts &texts) const {
        const SearchIndex::RankedFacts &facts = m_index.rankedFacts(position);
        qint64 keywordScore = 0;
        bool textsRead = false;
        for (const qsizetype term : m_countingTerms) {
            const double weight = weightOf(term);
            // Most assets hold no word of a term: their texts are not read, nor searched for it.
            int points = 0;
            if (facts.rankedWords.mayHold(m_wordsOfTerms[size_t(term)])) {
                if (!textsRead)
                    texts.read(m_index, position);
                textsRead = true;
                points = termPoints(m_terms[term], texts);
            }
            const QSet<Uuid> &matchingTags = m_tagsMatchingTerms[term];
            if (!matchingTags.isEmpty() && carriesAny(m_index.tagIDsAt(position), matchingTags))
                points += libraryTagPoints;
            keywordScore = std::max(keywordScore, qint64(weight * points));
        }
        const AttributeVerdict attributes = m_verdicts[facts.attributesClass];
        const qint64 score = std::max(keywordScore, attributes.score);
        if (score >= 1 && attributes.score == 0 && attributes.contradicts)
            return 0;
        return score;
    }

private:
    const SearchIndex &m_index;
    const QStringList &m_terms;
    const QList<QSet<Uuid>> &m_tagsMatchingTerms;
    const std::vector<WordStartSignature> m_wordsOfTerms;
    const QList<qsizetype> m_countingTerms;
    // By the index's attribute classes.
    std::vector<AttributeVerdict> m_verdicts;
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
    const SearchIndex index(AssetList{asset});
    SearchIndex::AssetTexts texts;
    return Scorer(index, terms, loweredQuery, matchingTags).score(0, texts);
}

QList<Asset> SearchRanking::rank(const QList<Tag> &tags, const AssetList &assets, const QStringList &terms,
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
    const Scorer scorer(index, terms, loweredQuery, matchingTags);

    // The assets are scored in blocks on several threads, all with the one scorer; the scores land by
    // position, so the order of the library is kept whatever block finishes first.
    QList<qint64> scores(index.size(), 0);
    const qsizetype blockCount = (index.size() + rankingBlockSize - 1) / rankingBlockSize;
    runBlocksInParallel(blockCount, [&](qsizetype block) {
        const qsizetype end = std::min(index.size(), (block + 1) * rankingBlockSize);
        SearchIndex::AssetTexts texts;
        for (qsizetype position = block * rankingBlockSize; position < end; ++position) {
            const SearchIndex::RankedFacts &facts = index.rankedFacts(position);
            if (facts.isInTrash)
                continue;
            qint64 score = scorer.score(position, texts);
            const auto similarity = semanticScores.constFind(facts.id);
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
