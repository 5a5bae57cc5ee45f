/*
 * Checks how the asset search scores and orders assets. Small hand-built assets go through
 * SearchVocabulary::expandSearchQuery and then SearchRanking::scoreAsset or SearchRanking::rank,
 * so query expansion, word matching and weights are tested together. The first tests pin exact
 * points, the next ones pin the merge with semantic similarity, ties, trash and the limit, and the
 * last one ranks a generated library and compares a digest of the resulting order. That library
 * comes from a fixed sequence of random draws, so the expected counts and digests depend on the
 * sequence as well as on the weights.
 */
#include "library/searchranking.h"
#include "library/searchvocabulary.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <random>

namespace tarvel::test {
namespace {

using namespace Qt::StringLiterals;

// Leaves the other fields at their defaults, so a test's points come from the name and from what
// the test sets afterwards. The id keeps two assets of the same name apart in the similarity map,
// which is keyed by id.
Asset named(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    return asset;
}

// Passes the first expanded term as the typed query, which counts in full where a synonym does
// not. The query must not be blank: a blank one expands to an empty list, and first() needs an
// element.
qint64 scoreOf(const Asset &asset, const QString &query, const QHash<Uuid, QString> &tagNames = {}) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    return SearchRanking::scoreAsset(asset, terms, terms.first(), tagNames);
}

// Ranks by keywords and attributes alone unless a test supplies similarities. The default limit of
// 50 is larger than the lists used here, so results are cut only where a test passes a smaller
// limit.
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
    // Writes the case's text into an asset that scores nothing so far; it may replace the name, as
    // the "name" case does.
    std::function<void(Asset &)> fill;
    qint64 points;
};

class KeywordPoints : public ::testing::TestWithParam<FieldCase> {};

// Only the tag's id reaches scoreAsset, and the map names it "unrelated". The name "Button Kit" on
// the Tag therefore adds nothing, and the total is that of the filled field alone.
TEST_P(KeywordPoints, a_term_earns_the_points_of_the_field_it_starts_a_word_in) {
    Asset asset = named(QStringLiteral("Plain"));
    GetParam().fill(asset);
    const Tag tag{Uuid::create(), QStringLiteral("Button Kit"), TagColor::gray, {}};
    asset.tagIDs = {tag.id};
    EXPECT_EQ(scoreOf(asset, QStringLiteral("button"), {{tag.id, QStringLiteral("unrelated")}}), GetParam().points);
}

// The score of 0.9 does not scale the points: the tag earns the full 70 as a high-level tag and
// the full 50 as a UI element tag.
const ScoredTag buttonTag{QStringLiteral("Button"), 0.9f, TagConfidence::high};

// Cases are named by index because a test name may hold only letters, digits and underscores,
// while a field text such as "ui tags, once per term" has spaces and a comma. "Big BUTTONS" shows
// that case is ignored and that the term may begin a longer word.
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
    asset.aiCaption = QStringLiteral("button");
    asset.aiSummary = QStringLiteral("button");
    asset.aiScreenType = asset.aiContentSubtype = QStringLiteral("button");
    asset.ocrText = asset.notes = asset.aiLabels = QStringLiteral("button");
    asset.aiComponentsCore = asset.aiComponentsFree = {QStringLiteral("button")};
    asset.highLevelTags = asset.uiElementTags = {buttonTag};
    // The fields simply add up: name 100, caption 80, summary 80, screen type 70, subtype 70,
    // recognised text 60, notes 50, labels 30, core 50, free 40, high-level tag 70, UI element tag
    // 50 and library tag 40 make 790.
    EXPECT_EQ(scoreOf(asset, QStringLiteral("button"), {{tag.id, QStringLiteral("buttons")}}), 790);
}

// The term "log" begins "Login" but stands in the middle of "Catalog", so only the first name
// scores.
TEST(SearchRanking, the_word_start_rule_and_synonym_weight) {
    EXPECT_EQ(scoreOf(named(QStringLiteral("Login screen")), QStringLiteral("log")), 100);
    EXPECT_EQ(scoreOf(named(QStringLiteral("Catalog")), QStringLiteral("log")), 0);
    // Found only through a synonym of the query: 0.9 of the points; the typed query counts in full.
    EXPECT_EQ(scoreOf(named(QStringLiteral("Sign in page")), QStringLiteral("auth")), 90);
    EXPECT_EQ(scoreOf(named(QStringLiteral("Auth page")), QStringLiteral("auth")), 100);
}

TEST(SearchRanking, attributes_score_on_their_own_and_a_conflict_zeroes_keywords) {
    // The name holds no term of the query, so the 60 points can come only from the colour scheme
    // that "dark" asks for.
    Asset dark = named(QStringLiteral("Settings"));
    dark.aiColorScheme = QStringLiteral("Dark");
    EXPECT_EQ(scoreOf(dark, QStringLiteral("dark")), 60);

    // The name alone would earn 100, as the asset without a colour scheme shows further down, but
    // the stored "Light" contradicts the query and takes those points away.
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
    // The query "login" asks for the screen type "Security / Access". "Dashboard" contradicts it,
    // so the name's points are lost and only the similarity of 0.5 keeps this asset in the
    // ranking.
    conflicting.aiScreenType = QStringLiteral("Dashboard");
    const QList<Asset> ranked =
        rank({atThreshold, semanticOnly, keyword, conflicting}, QStringLiteral("login"),
             {{keyword.id, 0.62f}, {semanticOnly.id, 0.35f}, {atThreshold.id, 0.2f}, {conflicting.id, 0.5f}});
    // 100 + 31, then the conflicting asset through its similarity alone (50 + 25), 35 + 17, 20 + 10.
    EXPECT_EQ(namesOf(ranked), QStringList({QStringLiteral("Login"), QStringLiteral("Login"),
                                            QStringLiteral("Other"), QStringLiteral("Third")}));
    // Two assets are called "Login", so the names cannot show which of them came first; the ids
    // can.
    EXPECT_EQ(ranked[0].id, keyword.id);
    EXPECT_EQ(ranked[1].id, conflicting.id);
}

TEST(SearchRanking, equal_scores_keep_list_order_and_trash_and_limit_apply) {
    const Asset first = named(QStringLiteral("Card one"));
    Asset trashed = named(QStringLiteral("Card trashed"));
    trashed.isInTrash = true;
    const Asset second = named(QStringLiteral("Card two"));
    const Asset better = named(QStringLiteral("Other"));
    // The copy shares its id and name with the original, and only the copy goes into the list.
    // Caption 80 plus notes 50 make 130, which puts it ahead of the two cards at 100 although it
    // stands after them.
    Asset withCaption = better;
    withCaption.aiCaption = QStringLiteral("card");
    withCaption.notes = QStringLiteral("card");
    const QList<Asset> assets{first, trashed, second, withCaption, named(QStringLiteral("Nothing"))};

    // The two cards tie at 100 and stay in list order, while "Nothing" scores 0 and is left out.
    EXPECT_EQ(namesOf(rank(assets, QStringLiteral("card"))),
              QStringList({QStringLiteral("Other"), QStringLiteral("Card one"), QStringLiteral("Card two")}));
    // The limit applies after sorting: "Other" is fourth in the list and still comes first when
    // two results are asked for.
    EXPECT_EQ(namesOf(rank(assets, QStringLiteral("card"), {}, 2)),
              QStringList({QStringLiteral("Other"), QStringLiteral("Card one")}));
    EXPECT_TRUE(rank(assets, QStringLiteral("card"), {}, 0).isEmpty());
    // A similarity of 0.9 does not bring a trashed asset back; the result still has three entries.
    EXPECT_TRUE(rank(assets, QStringLiteral("card"), {{trashed.id, 0.9f}}, 5).size() == 3);
}

// A varied library drawn from a fixed seed: names, analysis fields, scored tags, library tags, notes,
// recognised text and some trashed assets, with words that join, repeat and start inside one another.
struct VariedLibrary {
    QList<Tag> tags;
    QList<Asset> assets;
};

VariedLibrary variedLibrary() {
    const QStringList screens = {u"Dashboard"_s, u"Login"_s, u"Checkout"_s, u"Settings"_s, u"Sign-in"_s,
                                 u"Music Player"_s, u"Landing Page"_s, u"Log In"_s};
    const QStringList screenTypes = {u"Dashboard"_s, u"Security / Access"_s, u"Checkout / Payments"_s,
                                     u"Settings"_s, u"Media"_s};
    const QStringList schemes = {u"Dark"_s, u"Light"_s};
    const QStringList components = {u"Button"_s, u"Card"_s, u"Tab Bar"_s, u"Text Field"_s, u"Avatar"_s,
                                    u"CTA"_s, u"Modal"_s, u"Toggle"_s, u"Buttons"_s, u"Search Bar"_s};
    const QStringList texts = {u"Welcome back Sign in"_s, u"Log in to continue"_s, u"Dark mode on"_s,
                               u"Call to action"_s, u"Checkout now, pay later"_s, u"Authentication failed"_s};
    VariedLibrary library;
    library.tags = {Tag{Uuid::create(), u"Dark Buttons"_s, TagColor::blue, {}},
                    Tag{Uuid::create(), u"Login flows"_s, TagColor::gray, {}}};
    // Each draw advances this one generator, so adding, removing or moving a draw changes the
    // assets that follow, and with them the expected counts and digests. The ids do not come from
    // it, so no expectation may rest on them.
    std::mt19937 random(20250601);
    const auto pick = [&random](const QStringList &list) { return list.at(qsizetype(random() % list.size())); };
    for (int index = 0; index < 1500; ++index) {
        // The running number makes each name unique, as in "Login Card 17", so a digest over the
        // names reflects the exact order.
        Asset asset = named(pick(screens) + u' ' + pick(components) + u' ' + QString::number(index));
        // About one asset in six keeps no screen type, and an absent attribute cannot conflict
        // with a query.
        if (random() % 6)
            asset.aiScreenType = pick(screenTypes);
        asset.aiColorScheme = random() % 5 == 0 ? std::optional<QString>() : pick(schemes);
        // The scheme in the caption is drawn apart from aiColorScheme, so an asset can say "dark"
        // here and be stored as "Light". The query "dark" then meets a keyword match and a
        // conflict in the same asset.
        asset.aiCaption = u"A %1 %2 screen with a %3"_s.arg(pick(schemes).toLower(), pick(screens).toLower(),
                                                           pick(components).toLower());
        if (random() % 2)
            asset.aiSummary = pick(texts);
        asset.aiComponentsCore = {pick(components), pick(components)};
        if (random() % 3 == 0)
            asset.aiComponentsFree = {pick(components)};
        if (random() % 4 == 0)
            asset.ocrText = pick(texts);
        if (random() % 7 == 0)
            asset.notes = pick(texts);
        asset.highLevelTags = {ScoredTag{pick(screens), 0.9f, TagConfidence::high}};
        asset.uiElementTags = {ScoredTag{pick(components), 0.8f, TagConfidence::high}};
        if (random() % 6 == 0)
            asset.tagIDs = {library.tags.at(qsizetype(random() % 2)).id};
        asset.isInTrash = random() % 20 == 0;
        library.assets.append(asset);
    }
    return library;
}

struct RankedOrderCase {
    const char *query;
    qsizetype count; // how many assets are ranked
    const char *orderDigest; // the start of the MD5 digest of their names in ranked order, one a line
};

class RankedOrder : public ::testing::TestWithParam<RankedOrderCase> {};

// The order a varied library is ranked in for each query, as the ranking gave it before its speed was
// worked on: looking for terms only where they may be must change no score.
TEST_P(RankedOrder, a_varied_library_ranks_in_the_same_order) {
    const VariedLibrary library = variedLibrary();
    const QStringList terms = SearchVocabulary::expandSearchQuery(QString::fromUtf8(GetParam().query));
    // With the whole library as the limit no result is cut, and the empty similarity map leaves
    // keywords and attributes to decide the order.
    const QList<Asset> ranked =
        SearchRanking::rank(library.tags, library.assets, terms, terms.first(), {}, library.assets.size());
    // Keeps 16 of the 32 hex digits. The names hold no line break, so joining them with one keeps
    // their borders distinct.
    const QByteArray digest =
        QCryptographicHash::hash(namesOf(ranked).join(u'\n').toUtf8(), QCryptographicHash::Md5).toHex().left(16);
    // A wrong count means that assets entered or left the ranking; a right count with a wrong
    // digest means that the order or the choice of assets changed.
    EXPECT_EQ(ranked.size(), GetParam().count);
    EXPECT_EQ(digest.toStdString(), GetParam().orderDigest);
}

// The queries run from a single letter to phrases with attribute words: "dark" also meets the
// stored colour scheme, "auth" draws on synonyms, and "login flows" is the name of a library tag.
// An intended change to the weights, the vocabulary or the generated library calls for new counts
// and digests here.
INSTANTIATE_TEST_SUITE_P(
    Queries, RankedOrder,
    ::testing::Values(RankedOrderCase{"dark login button", 93, "39d4d80a2bd48abe"},
                      RankedOrderCase{"log", 949, "85747c2f0939b013"},
                      RankedOrderCase{"sign in", 401, "81832e08e4f7169f"},
                      RankedOrderCase{"dark", 727, "fb8cce0e542b1ca2"},
                      RankedOrderCase{"tab bar", 592, "fbcb74866fbbf7e0"},
                      RankedOrderCase{"b", 1348, "215eb8b3c49c6eed"},
                      RankedOrderCase{"auth", 1086, "66cedb693801bd29"},
                      RankedOrderCase{"checkout card", 238, "9c74497df1b7b7db"},
                      RankedOrderCase{"music player dark", 564, "1b61d0f98e3f24aa"},
                      RankedOrderCase{"call to", 225, "8a0d11788e18173a"},
                      RankedOrderCase{"login flows", 259, "9285b4d6c7960678"},
                      RankedOrderCase{"in", 1004, "45b5f69dee480993"},
                      RankedOrderCase{"dark sign-in screen", 580, "335c3f2722d42577"},
                      RankedOrderCase{"light log in", 616, "b1cee4b40cf8fdef"}),
    [](const ::testing::TestParamInfo<RankedOrderCase> &info) { return std::to_string(info.index); });

} // namespace
} // namespace tarvel::test
