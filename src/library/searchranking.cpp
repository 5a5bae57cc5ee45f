#include "library/searchranking.h"

#include "library/searchattributes.h"
#include "library/searchvocabulary.h"

#include <QtConcurrent>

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

// The texts of one asset a term is tested against, lower-cased once.
struct LoweredFields {
    QString name, summary, caption, ocrText, notes, labels, screenType, contentSubtype, coreComponents,
        freeComponents;
    QStringList highLevelTags, uiElementTags, libraryTags;
};

QStringList loweredTags(const QList<ScoredTag> &tags) {
    QStringList lowered;
    lowered.reserve(tags.size());
    for (const ScoredTag &tag : tags)
        lowered.append(tag.tag.toLower());
    return lowered;
}

LoweredFields lowerFields(const Asset &asset, const QHash<Uuid, QString> &tagNames) {
    LoweredFields fields{asset.name.toLower(),
                         asset.aiSummary.toLower(),
                         asset.aiCaption.value_or(QString()).toLower(),
                         asset.ocrText.toLower(),
                         asset.notes.toLower(),
                         asset.aiLabels.toLower(),
                         asset.aiScreenType.value_or(QString()).toLower(),
                         asset.aiContentSubtype.value_or(QString()).toLower(),
                         asset.aiComponentsCore.join(u' ').toLower(),
                         asset.aiComponentsFree.join(u' ').toLower(),
                         loweredTags(asset.highLevelTags),
                         loweredTags(asset.uiElementTags),
                         {}};
    for (const Uuid &tagID : asset.tagIDs) {
        const auto name = tagNames.constFind(tagID);
        if (name != tagNames.cend())
            fields.libraryTags.append(*name);
    }
    return fields;
}

bool matches(const QString &term, const QString &text) {
    return !text.isEmpty() && SearchVocabulary::matchesAtWordStart(term, text);
}

bool matchesAny(const QString &term, const QStringList &texts) {
    return std::any_of(texts.cbegin(), texts.cend(), [&term](const QString &text) { return matches(term, text); });
}

int termPoints(const QString &term, const LoweredFields &fields) {
    const std::pair<const QString *, int> singleFields[] = {
        {&fields.name, namePoints},
        {&fields.summary, summaryPoints},
        {&fields.caption, captionPoints},
        {&fields.screenType, screenTypePoints},
        {&fields.contentSubtype, contentSubtypePoints},
        {&fields.ocrText, ocrTextPoints},
        {&fields.notes, notesPoints},
        {&fields.coreComponents, coreComponentsPoints},
        {&fields.freeComponents, freeComponentsPoints},
        {&fields.labels, labelsPoints},
    };
    int points = 0;
    for (const auto &[text, fieldPoints] : singleFields) {
        if (matches(term, *text))
            points += fieldPoints;
    }
    if (matchesAny(term, fields.highLevelTags))
        points += highLevelTagPoints;
    if (matchesAny(term, fields.uiElementTags))
        points += uiElementTagPoints;
    if (matchesAny(term, fields.libraryTags))
        points += libraryTagPoints;
    return points;
}

SearchAttributes attributesOf(const Asset &asset) {
    return SearchAttributes{asset.aiColorScheme, asset.aiPlatform, asset.aiNavPattern, asset.aiSurface,
                            asset.aiScreenType};
}

// The attribute score of the query for an asset's attributes, and whether they contradict it.
struct AttributeVerdict {
    qint64 score = 0;
    bool contradicts = false;
};

// Scores the assets of one search. The attribute verdict depends only on the five attribute values, which
// few combinations cover in a library, so it is worked out once per combination.
class Scorer final {
public:
    Scorer(const QStringList &terms, const QString &loweredQuery, const QHash<Uuid, QString> &tagNames)
        : m_terms(terms)
        , m_loweredQuery(loweredQuery)
        , m_tagNames(tagNames) {}

    qint64 score(const Asset &asset) {
        const LoweredFields fields = lowerFields(asset, m_tagNames);
        qint64 keywordScore = 0;
        for (qsizetype index = 0; index < m_terms.size(); ++index) {
            const double weight = index == 0 ? 1.0 : synonymWeight;
            keywordScore = std::max(keywordScore, qint64(weight * termPoints(m_terms[index], fields)));
        }
        const AttributeVerdict attributes = verdictFor(attributesOf(asset));
        const qint64 score = std::max(keywordScore, attributes.score);
        if (score >= 1 && attributes.score == 0 && attributes.contradicts)
            return 0;
        return score;
    }

private:
    AttributeVerdict verdictFor(const SearchAttributes &attributes) {
        const auto known = m_verdicts.find(attributes);
        if (known != m_verdicts.end())
            return known->second;
        const AttributeVerdict verdict{SearchVocabulary::attributeFilterScore(m_loweredQuery, attributes),
                                       SearchVocabulary::contradictsAttributeFilters(m_loweredQuery, attributes)};
        m_verdicts.emplace(attributes, verdict);
        return verdict;
    }

    const QStringList &m_terms;
    const QString &m_loweredQuery;
    const QHash<Uuid, QString> &m_tagNames;
    struct AttributesHash {
        size_t operator()(const SearchAttributes &attributes) const noexcept {
            const QString none;
            return qHashMulti(0, attributes.aiColorScheme.value_or(none), attributes.aiPlatform.value_or(none),
                              attributes.aiNavPattern.value_or(none), attributes.aiSurface.value_or(none),
                              attributes.aiScreenType.value_or(none));
        }
    };
    std::unordered_map<SearchAttributes, AttributeVerdict, AttributesHash> m_verdicts;
};

} // namespace

qint64 SearchRanking::scoreAsset(const Asset &asset, const QStringList &terms, const QString &loweredQuery,
                                 const QHash<Uuid, QString> &tagNames) {
    return Scorer(terms, loweredQuery, tagNames).score(asset);
}

QList<Asset> SearchRanking::rank(const QList<Tag> &tags, const QList<Asset> &assets, const QStringList &terms,
                                 const QString &loweredQuery, const SemanticScores &semanticScores,
                                 qsizetype limit) {
    QHash<Uuid, QString> tagNames;
    for (const Tag &tag : tags)
        tagNames.insert(tag.id, tag.name.toLower());

    // The assets are scored in blocks on the thread pool, each block with a scorer of its own; the scores
    // land by position, so the order of the library is kept whatever block finishes first.
    QList<qint64> scores(assets.size(), 0);
    QList<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype start = 0; start < assets.size(); start += rankingBlockSize)
        blocks.append({start, std::min(assets.size(), start + rankingBlockSize)});
    QtConcurrent::blockingMap(blocks, [&](const std::pair<qsizetype, qsizetype> &block) {
        Scorer scorer(terms, loweredQuery, tagNames);
        for (qsizetype index = block.first; index < block.second; ++index) {
            const Asset &asset = assets[index];
            if (asset.isInTrash)
                continue;
            qint64 score = scorer.score(asset);
            const auto similarity = semanticScores.constFind(asset.id);
            if (similarity != semanticScores.cend()) {
                const qint64 semantic = qint64(*similarity * 100.0f);
                score = std::max(score, semantic);
                if (semantic >= 1)
                    score += semantic / 2;
            }
            scores[index] = score;
        }
    });

    struct Scored {
        qsizetype index;
        qint64 score;
    };
    QList<Scored> kept;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        if (scores[index] >= 1)
            kept.append({index, scores[index]});
    }
    // Highest score first; equal scores keep the library's order.
    const auto better = [](const Scored &a, const Scored &b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    };
    const qsizetype count = std::clamp<qsizetype>(limit, 0, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + count, kept.end(), better);
    QList<Asset> ranked;
    ranked.reserve(count);
    for (qsizetype position = 0; position < count; ++position)
        ranked.append(assets[kept[position].index]);
    return ranked;
}

} // namespace tarvel
