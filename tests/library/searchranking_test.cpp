#include "library/searchranking.h"
#include "library/searchvocabulary.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

Asset named(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    return asset;
}

qint64 scoreOf(const Asset &asset, const QString &query, const QHash<Uuid, QString> &tagNames = {}) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    return SearchRanking::scoreAsset(asset, terms, terms.first(), tagNames);
}

QList<Asset> rank(const QList<Asset> &assets, const QString &query, const SearchRanking::SemanticScores &semantic = {},
                  qsizetype limit = 50, const QList<Tag> &tags = {}) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    return SearchRanking::rank(tags, assets, terms, terms.first(), semantic, limit);
}

QStringList namesOf(const QList<Asset> &assets) {
    QStringList names;
    for (const Asset &asset : assets)
        names.append(asset.name);
    return names;
}

struct FieldCase {
    const char *field;
    std::function<void(Asset &)> fill;
    qint64 points;
};

class KeywordPoints : public ::testing::TestWithParam<FieldCase> {};

TEST_P(KeywordPoints, a_term_earns_the_points_of_the_field_it_starts_a_word_in) {
    Asset asset = named(QStringLiteral("Plain"));
    GetParam().fill(asset);
    const Tag tag{Uuid::create(), QStringLiteral("Button Kit"), TagColor::gray, {}};
    asset.tagIDs = {tag.id};
    EXPECT_EQ(scoreOf(asset, QStringLiteral("button"), {{tag.id, QStringLiteral("unrelated")}}), GetParam().points);
}

const ScoredTag buttonTag{QStringLiteral("Button"), 0.9f, TagConfidence::high};

INSTANTIATE_TEST_SUITE_P(
    Fields, KeywordPoints,
    ::testing::Values(FieldCase{"name", [](Asset &a) { a.name = QStringLiteral("Button row"); }, 100},
                      FieldCase{"summary", [](Asset &a) { a.aiSummary = QStringLiteral("A button"); }, 80},
                      FieldCase{"caption", [](Asset &a) { a.aiCaption = QStringLiteral("Big BUTTONS"); }, 80},
                      FieldCase{"screen type", [](Asset &a) { a.aiScreenType = QStringLiteral("Buttons"); }, 70},
                      FieldCase{"subtype", [](Asset &a) { a.aiContentSubtype = QStringLiteral("button"); }, 70},
                      FieldCase{"ocr", [](Asset &a) { a.ocrText = QStringLiteral("press button"); }, 60},
                      FieldCase{"notes", [](Asset &a) { a.notes = QStringLiteral("button"); }, 50},
                      FieldCase{"core", [](Asset &a) { a.aiComponentsCore = {QStringLiteral("Tab"), QStringLiteral("Button")}; }, 50},
                      FieldCase{"high-level tag", [](Asset &a) { a.highLevelTags = {buttonTag}; }, 70},
                      FieldCase{"ui tags, once per term", [](Asset &a) { a.uiElementTags = {buttonTag, buttonTag}; }, 50},
                      FieldCase{"free", [](Asset &a) { a.aiComponentsFree = {QStringLiteral("button")}; }, 40},
                      FieldCase{"labels", [](Asset &a) { a.aiLabels = QStringLiteral("web site, button"); }, 30},
                      FieldCase{"inside a word", [](Asset &a) { a.name = QStringLiteral("Rebuttons"); }, 0}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::to_string(info.index); });

TEST(SearchRanking, a_library_tag_name_counts_forty_and_every_field_together_counts_790) {
    const Tag tag{Uuid::create(), QStringLiteral("Buttons"), TagColor::gray, {}};
    Asset asset = named(QStringLiteral("Plain"));
    asset.tagIDs = {Uuid::create(), tag.id}; // an unknown tag id is passed over
    EXPECT_EQ(scoreOf(asset, QStringLiteral("button"), {{tag.id, QStringLiteral("buttons")}}), 40);

    asset.name = QStringLiteral("Button");
    asset.aiSummary = asset.aiCaption.emplace(QStringLiteral("button"));
    asset.aiSummary = QStringLiteral("button");
    asset.aiScreenType = asset.aiContentSubtype = QStringLiteral("button");
    asset.ocrText = asset.notes = asset.aiLabels = QStringLiteral("button");
    asset.aiComponentsCore = asset.aiComponentsFree = {QStringLiteral("button")};
    asset.highLevelTags = asset.uiElementTags = {buttonTag};
    EXPECT_EQ(scoreOf(asset, QStringLiteral("button"), {{tag.id, QStringLiteral("buttons")}}), 790);
}

TEST(SearchRanking, the_word_start_rule_and_synonym_weight) {
    EXPECT_EQ(scoreOf(named(QStringLiteral("Login screen")), QStringLiteral("log")), 100);
    EXPECT_EQ(scoreOf(named(QStringLiteral("Catalog")), QStringLiteral("log")), 0);
    // Found only through a synonym of the query: 0.9 of the points; the typed query counts in full.
    EXPECT_EQ(scoreOf(named(QStringLiteral("Sign in page")), QStringLiteral("auth")), 90);
    EXPECT_EQ(scoreOf(named(QStringLiteral("Auth page")), QStringLiteral("auth")), 100);
}

TEST(SearchRanking, attributes_score_on_their_own_and_a_conflict_zeroes_keywords) {
    Asset dark = named(QStringLiteral("Settings"));
    dark.aiColorScheme = QStringLiteral("Dark");
    EXPECT_EQ(scoreOf(dark, QStringLiteral("dark")), 60);

    Asset light = named(QStringLiteral("Dark mode toggle"));
    light.aiColorScheme = QStringLiteral("Light");
    EXPECT_EQ(scoreOf(light, QStringLiteral("dark")), 0);

    Asset unknown = named(QStringLiteral("Dark mode toggle"));
    EXPECT_EQ(scoreOf(unknown, QStringLiteral("dark")), 100) << "an absent attribute never conflicts";
}

TEST(SearchRanking, semantic_similarity_merges_with_the_keyword_score) {
    const Asset keyword = named(QStringLiteral("Login"));
    const Asset semanticOnly = named(QStringLiteral("Other"));
    const Asset atThreshold = named(QStringLiteral("Third"));
    Asset conflicting = named(QStringLiteral("Login"));
    conflicting.aiScreenType = QStringLiteral("Dashboard");
    const QList<Asset> ranked =
        rank({atThreshold, semanticOnly, keyword, conflicting}, QStringLiteral("login"),
             {{keyword.id, 0.62f}, {semanticOnly.id, 0.35f}, {atThreshold.id, 0.2f}, {conflicting.id, 0.5f}});
    // 100 + 31, then the conflicting asset through its similarity alone (50 + 25), 35 + 17, 20 + 10.
    EXPECT_EQ(namesOf(ranked), QStringList({QStringLiteral("Login"), QStringLiteral("Login"),
                                            QStringLiteral("Other"), QStringLiteral("Third")}));
    EXPECT_EQ(ranked[0].id, keyword.id);
    EXPECT_EQ(ranked[1].id, conflicting.id);
}

TEST(SearchRanking, equal_scores_keep_list_order_and_trash_and_limit_apply) {
    const Asset first = named(QStringLiteral("Card one"));
    Asset trashed = named(QStringLiteral("Card trashed"));
    trashed.isInTrash = true;
    const Asset second = named(QStringLiteral("Card two"));
    const Asset better = named(QStringLiteral("Other"));
    Asset withCaption = better;
    withCaption.aiCaption = QStringLiteral("card");
    withCaption.notes = QStringLiteral("card");
    const QList<Asset> assets{first, trashed, second, withCaption, named(QStringLiteral("Nothing"))};

    EXPECT_EQ(namesOf(rank(assets, QStringLiteral("card"))),
              QStringList({QStringLiteral("Other"), QStringLiteral("Card one"), QStringLiteral("Card two")}));
    EXPECT_EQ(namesOf(rank(assets, QStringLiteral("card"), {}, 2)),
              QStringList({QStringLiteral("Other"), QStringLiteral("Card one")}));
    EXPECT_TRUE(rank(assets, QStringLiteral("card"), {}, 0).isEmpty());
    EXPECT_TRUE(rank(assets, QStringLiteral("card"), {{trashed.id, 0.9f}}, 5).size() == 3);
}

} // namespace
} // namespace tarvel::test
