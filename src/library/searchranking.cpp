#include "library/searchranking.h"

#include "library/searchattributes.h"
#include "library/searchvocabulary.h"

#include <algorithm>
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

} // namespace

qint64 SearchRanking::scoreAsset(const Asset &asset, const QStringList &terms, const QString &loweredQuery,
                                 const QHash<Uuid, QString> &tagNames) {
    const LoweredFields fields = lowerFields(asset, tagNames);
    qint64 keywordScore = 0;
    for (qsizetype index = 0; index < terms.size(); ++index) {
        const double weight = index == 0 ? 1.0 : synonymWeight;
        keywordScore = std::max(keywordScore, qint64(weight * termPoints(terms[index], fields)));
    }
    const SearchAttributes attributes = attributesOf(asset);
    const qint64 attributeScore = SearchVocabulary::attributeFilterScore(loweredQuery, attributes);
    const qint64 score = std::max(keywordScore, attributeScore);
    if (score >= 1 && attributeScore == 0 && SearchVocabulary::contradictsAttributeFilters(loweredQuery, attributes))
        return 0;
    return score;
}

QList<Asset> SearchRanking::rank(const QList<Tag> &tags, const QList<Asset> &assets, const QStringList &terms,
                                 const QString &loweredQuery, const SemanticScores &semanticScores,
                                 qsizetype limit) {
    QHash<Uuid, QString> tagNames;
    for (const Tag &tag : tags)
        tagNames.insert(tag.id, tag.name.toLower());

    struct Scored {
        qsizetype index;
        qint64 score;
    };
    QList<Scored> kept;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Asset &asset = assets[index];
        if (asset.isInTrash)
            continue;
        qint64 score = scoreAsset(asset, terms, loweredQuery, tagNames);
        const auto similarity = semanticScores.constFind(asset.id);
        if (similarity != semanticScores.cend()) {
            const qint64 semantic = qint64(*similarity * 100.0f);
            score = std::max(score, semantic);
            if (semantic >= 1)
                score += semantic / 2;
        }
        if (score >= 1)
            kept.append({index, score});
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
