/*
 * Pins the search vocabulary: the synonym groups, the attribute keywords, and the functions that
 * expand a query, match a term at a word start and compare a query with an asset's stored
 * attributes. The expected tables are written out in full here, and a size check beside each rules
 * out entries that the tables lack. Most tests are parameterised, with one case for each table row
 * or example. The word-start matcher is also compared with a regular expression over many short
 * generated texts. A change to the vocabulary therefore has to be made in these tables as well.
 */
#include "library/searchvocabulary.h"
#include "support/alltexts.h"

#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using tarvel::SearchAttributeField;
using tarvel::SearchAttributeFilter;
using tarvel::SearchAttributes;
using tarvel::SearchVocabulary;
using namespace Qt::StringLiterals;

namespace {

// Reads the words as UTF-8 and keeps their order, which the synonym and expansion tests rely on.
QStringList toStringList(const std::vector<const char *> &words) {
    QStringList list;
    for (const char *word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

// The synonym groups, in order, as the search is meant to know them.
const std::vector<std::vector<const char *>> kSynonymGroups = {
    {"chart", "graph", "visualization", "data chart"},
    {"modal", "popup", "dialog", "overlay", "popover"},
    {"navbar", "navigation bar", "nav bar", "menu bar", "top navigation"},
    {"sidebar", "side panel", "side navigation", "drawer"},
    {"button", "cta", "call to action"},
    {"card", "tile", "content card"},
    {"table", "data table", "data grid", "spreadsheet"},
    {"form", "input form", "form fields"},
    {"dropdown", "select", "picker", "combobox"},
    {"toggle", "switch"},
    {"tab", "tabs", "tab bar", "tabbed"},
    {"carousel", "slider", "slideshow", "swiper"},
    {"avatar", "profile picture", "user icon"},
    {"badge", "chip", "pill"},
    {"toast", "notification", "snackbar", "alert"},
    {"tooltip", "hint", "info popup"},
    {"breadcrumb", "breadcrumbs", "path indicator"},
    {"pagination", "pager", "page navigation"},
    {"search bar", "search field", "search input"},
    {"hero", "hero section", "banner", "header image"},
    {"stepper", "progress steps", "wizard"},
    {"accordion", "collapsible", "expandable"},
    {"calendar", "date picker", "scheduling", "planner"},
    {"login", "sign in", "log in", "authentication", "auth"},
    {"signup", "sign up", "registration", "create account", "register"},
    {"dashboard", "admin panel", "control panel", "overview"},
    {"settings", "preferences", "options", "configuration"},
    {"profile", "user profile", "account", "my account"},
    {"checkout", "payment", "purchase", "billing"},
    {"cart", "shopping cart", "basket", "bag"},
    {"onboarding", "welcome", "getting started", "walkthrough"},
    {"landing page", "home page", "marketing page"},
    {"pricing", "plans", "subscription"},
    {"error page", "404", "not found"},
    {"empty state", "no results", "no data", "placeholder"},
    {"analytics", "reporting", "metrics", "statistics", "stats"},
    {"messaging", "chat", "inbox", "conversation"},
    {"editor", "creation", "compose", "creator"},
    {"gallery", "media gallery", "photo gallery", "image gallery"},
    {"directory", "listing", "catalog", "browse"},
    {"dark mode", "dark theme", "night mode", "dark ui"},
    {"light mode", "light theme", "day mode", "light ui"},
    {"minimal", "clean", "simple", "minimalist"},
    {"colorful", "vibrant", "bright"},
    {"gradient", "color gradient", "gradients"},
    {"illustration", "artwork", "graphic", "drawing"},
    {"photo", "photograph", "photography", "picture"},
    {"mobile", "phone", "mobile app"},
    {"desktop", "desktop app"},
    {"tablet", "ipad"},
    {"web", "website", "web app", "browser"},
    {"grid", "grid layout", "masonry"},
    {"list", "list view"},
    {"split view", "split panel", "two pane"},
    {"font", "typeface", "typography"},
    {"icon", "glyph", "symbol"},
    {"texture", "pattern", "background texture"},
    {"mockup", "mock-up", "prototype"},
    {"fintech", "finance", "financial", "banking", "money"},
    {"e-commerce", "ecommerce", "online store", "shop", "shopping"},
    {"healthcare", "medical", "health", "clinical"},
    {"education", "learning", "edtech", "e-learning"},
    {"social media", "social network", "social"},
    {"travel", "booking", "trip", "tourism"},
    {"food", "restaurant", "delivery", "food delivery"},
    {"fitness", "workout", "exercise", "health tracker"},
    {"music", "audio", "streaming", "podcast"},
    {"productivity", "task management", "project management", "to-do"},
    {"crm", "customer relationship", "sales tool"},
    {"startup", "saas", "b2b", "b2c"},
    {"crypto", "cryptocurrency", "blockchain", "web3"},
    {"ai", "artificial intelligence", "machine learning", "ml"},
    {"news", "blog", "article", "content"},
    {"video", "streaming", "media player"},
    {"weather", "forecast"},
    {"map", "maps", "location", "navigation"},
    {"email", "mail", "inbox"},
    {"file manager", "storage", "cloud storage", "documents"},
};

// Whether `run` stands in `list` as consecutive elements, in order.
bool containsRun(const QStringList &list, const QStringList &run) {
    // The bound keeps the whole run inside the list, so a run longer than the list gives false
    // without a comparison, and an empty run is found at once. In the list for "inbox", the run
    // "email", "mail" is found at start 3.
    for (qsizetype start = 0; start + run.size() <= list.size(); ++start) {
        if (list.mid(start, run.size()) == run)
            return true;
    }
    return false;
}

class SynonymGroup : public ::testing::TestWithParam<std::vector<const char *>> {};

// Looks for a run instead of comparing whole lists because a word may stand in two groups and then
// carries the synonyms of both. The "messaging" group and the "email" group each find their own
// part in the list for "inbox".
TEST_P(SynonymGroup, maps_each_word_to_the_other_words_of_the_group_in_order) {
    const QStringList group = toStringList(GetParam());
    for (const QString &word : group) {
        QStringList others = group;
        others.removeOne(word);
        // The lookup for a missing word would give an empty list, so presence is checked first,
        // and the test stops there with the word in its message.
        ASSERT_TRUE(SearchVocabulary::searchSynonymGroups().contains(word)) << word.toStdString();
        EXPECT_TRUE(containsRun(SearchVocabulary::searchSynonymGroups().value(word), others))
            << word.toStdString() << " -> "
            << SearchVocabulary::searchSynonymGroups().value(word).join(u", "_s).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(AllGroups, SynonymGroup, ::testing::ValuesIn(kSynonymGroups));

// The table above lists 282 words in 78 groups. "inbox" and "streaming" each stand in two groups,
// which leaves 280 distinct keys. The group tests only prove that expected entries exist; these
// two totals also catch surplus ones. A new group of three unused words would raise them by 3 and
// 6.
TEST(SearchSynonymGroups, hold_one_key_per_distinct_word_and_nothing_else) {
    qsizetype synonymCount = 0;
    for (const QStringList &synonyms : SearchVocabulary::searchSynonymGroups())
        synonymCount += synonyms.size();
    EXPECT_EQ(SearchVocabulary::searchSynonymGroups().size(), 280);
    // Each group of n words contributes n * (n - 1) synonyms; any stray or missing word changes the sum.
    EXPECT_EQ(synonymCount, 780);
}

// The run search accepts the two groups in either order and lets other words stand around them.
// Comparing the complete lists here fixes the order of the groups and shows that the word itself
// is not among its synonyms.
TEST(SearchSynonymGroups, give_a_word_of_two_groups_the_synonyms_of_both_in_group_order) {
    const auto &groups = SearchVocabulary::searchSynonymGroups();
    EXPECT_EQ(groups.value(u"inbox"_s), toStringList({"messaging", "chat", "conversation", "email", "mail"}));
    EXPECT_EQ(groups.value(u"streaming"_s),
              toStringList({"music", "audio", "podcast", "video", "media player"}));
}

struct KeywordCase {
    const char *keyword;
    const char *filters; // "field = value; field = value"

    // GoogleTest finds this function through the argument's type and uses it to describe the
    // parameter. Without it, a plain struct is shown as raw bytes.
    friend void PrintTo(const KeywordCase &c, std::ostream *out) { *out << c.keyword << " -> " << c.filters; }
};

// The order inside a filter text counts, since the lists are compared element by element: "web
// app" names the surface before the platform, "mobile app" the platforms before the surface. A
// field that appears twice offers alternatives, so "mobile" accepts either iOS or Android.
const std::vector<KeywordCase> kAttributeKeywords = {
    {"dark", "aiColorScheme = Dark"},
    {"dark mode", "aiColorScheme = Dark"},
    {"dark theme", "aiColorScheme = Dark"},
    {"night mode", "aiColorScheme = Dark"},
    {"light", "aiColorScheme = Light"},
    {"light mode", "aiColorScheme = Light"},
    {"light theme", "aiColorScheme = Light"},
    {"ios", "aiPlatform = iOS"},
    {"android", "aiPlatform = Android"},
    {"web", "aiPlatform = Web"},
    {"desktop", "aiPlatform = Desktop"},
    {"mobile", "aiPlatform = iOS; aiPlatform = Android"},
    {"mobile app", "aiPlatform = iOS; aiPlatform = Android; aiSurface = Application UI"},
    {"phone app", "aiPlatform = iOS; aiPlatform = Android; aiSurface = Application UI"},
    {"web app", "aiSurface = Application UI; aiPlatform = Web"},
    {"desktop app", "aiSurface = Application UI; aiPlatform = Desktop"},
    {"sidebar", "aiNavPattern = Sidebar"},
    {"top nav", "aiNavPattern = Top Navigation"},
    {"top navigation", "aiNavPattern = Top Navigation"},
    {"bottom tab", "aiNavPattern = Bottom Tab Bar"},
    {"tab bar", "aiNavPattern = Bottom Tab Bar"},
    {"drawer", "aiNavPattern = Drawer"},
    {"app", "aiSurface = Application UI"},
    {"application", "aiSurface = Application UI"},
    {"website", "aiSurface = Website UI"},
    {"dashboard", "aiScreenType = Dashboard"},
    {"admin panel", "aiScreenType = Dashboard; aiScreenType = Admin / Management"},
    {"control panel", "aiScreenType = Dashboard; aiScreenType = Admin / Management"},
    {"analytics", "aiScreenType = Analytics / Reporting"},
    {"reporting", "aiScreenType = Analytics / Reporting"},
    {"settings", "aiScreenType = Settings"},
    {"preferences", "aiScreenType = Settings"},
    {"login", "aiScreenType = Security / Access"},
    {"sign in", "aiScreenType = Security / Access"},
    {"signup", "aiScreenType = Security / Access"},
    {"sign up", "aiScreenType = Security / Access"},
    {"registration", "aiScreenType = Security / Access"},
    {"checkout", "aiScreenType = Checkout / Payments"},
    {"payment", "aiScreenType = Checkout / Payments"},
    {"messaging", "aiScreenType = Messaging"},
    {"chat", "aiScreenType = Messaging"},
    {"inbox", "aiScreenType = Messaging"},
    {"profile", "aiScreenType = Account / Billing"},
    {"account", "aiScreenType = Account / Billing"},
    {"editor", "aiScreenType = Creation / Editor"},
    {"landing page", "aiScreenType = Landing / Marketing; aiSurface = Website UI"},
    {"marketing page", "aiScreenType = Landing / Marketing; aiSurface = Website UI"},
    {"home page", "aiScreenType = Home / Overview"},
    {"calendar", "aiScreenType = Calendar / Scheduling"},
    {"scheduling", "aiScreenType = Calendar / Scheduling"},
    {"notifications", "aiScreenType = Notifications"},
    {"search", "aiScreenType = Search / Browse"},
    {"browse", "aiScreenType = Search / Browse"},
    {"listing", "aiScreenType = List / Directory"},
    {"directory", "aiScreenType = List / Directory"},
    {"catalog", "aiScreenType = Commerce / Catalog"},
    {"shopping", "aiScreenType = Commerce / Catalog"},
    {"files", "aiScreenType = Files / Media"},
    {"media gallery", "aiScreenType = Files / Media"},
};

// Turns a table text into the filter list it stands for. "mobile = ..." is not part of the text;
// for the keyword "mobile" it reads "aiPlatform = iOS; aiPlatform = Android" and yields two
// filters on the same field. The field names must match the keys below exactly, because value()
// returns a default enumerator for an unknown key.
QList<SearchAttributeFilter> parseFilters(const char *text) {
    static const QHash<QString, SearchAttributeField> fields = {
        {u"aiColorScheme"_s, SearchAttributeField::aiColorScheme},
        {u"aiPlatform"_s, SearchAttributeField::aiPlatform},
        {u"aiNavPattern"_s, SearchAttributeField::aiNavPattern},
        {u"aiSurface"_s, SearchAttributeField::aiSurface},
        {u"aiScreenType"_s, SearchAttributeField::aiScreenType},
    };
    QList<SearchAttributeFilter> filters;
    for (const QString &filter : QString::fromUtf8(text).split(u"; "_s)) {
        // Splits on the equals sign with its spaces, so a value such as "Admin / Management" stays
        // whole. A filter without that separator would have no second element to read.
        const QStringList fieldAndValue = filter.split(u" = "_s);
        filters.append({fields.value(fieldAndValue.at(0)), fieldAndValue.at(1)});
    }
    return filters;
}

class AttributeKeyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(AttributeKeyword, stands_for_its_filters_in_order) {
    const QString keyword = QString::fromUtf8(GetParam().keyword);
    // A keyword that is missing would look like one with no filters, so its presence is checked
    // before its value.
    ASSERT_TRUE(SearchVocabulary::searchAttributeKeywords().contains(keyword));
    EXPECT_EQ(SearchVocabulary::searchAttributeKeywords().value(keyword), parseFilters(GetParam().filters));
}

INSTANTIATE_TEST_SUITE_P(AllKeywords, AttributeKeyword, ::testing::ValuesIn(kAttributeKeywords));

// Each listed keyword is proved present by its own test, so equal sizes leave no room for an
// unlisted one. A keyword listed twice in the table would also break the equality.
TEST(SearchAttributeKeywords, hold_exactly_the_listed_keywords) {
    EXPECT_EQ(SearchVocabulary::searchAttributeKeywords().size(), qsizetype(kAttributeKeywords.size()));
}

struct ExpansionCase {
    const char *query;
    std::vector<const char *> leading;   // the first terms, in this order
    std::vector<const char *> remaining; // the terms after them, in any order

    friend void PrintTo(const ExpansionCase &c, std::ostream *out) { *out << '"' << c.query << '"'; }
};

class ExpandSearchQuery : public ::testing::TestWithParam<ExpansionCase> {};

// The first term is the query trimmed and in lower case, and the ranking tests pass it on as the
// typed query. Synonyms of the whole query follow in group order; variants made by replacing a
// part of the phrase come last, and their order is left open.
TEST_P(ExpandSearchQuery, gives_the_normalised_query_then_its_synonyms_and_variants) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(QString::fromUtf8(GetParam().query));
    const QStringList leading = toStringList(GetParam().leading);
    const QStringList remaining = toStringList(GetParam().remaining);

    // Comparing the sizes first stops the test with the full list of terms in the message. It also
    // catches a term that was produced twice.
    ASSERT_EQ(terms.size(), leading.size() + remaining.size()) << terms.join(u" | "_s).toStdString();
    EXPECT_EQ(terms.mid(0, leading.size()), leading);
    EXPECT_THAT(terms.mid(leading.size()), ::testing::UnorderedElementsAreArray(remaining));
}

// "login page" is no synonym key as a whole, so no synonyms lead, but "login" inside it is
// replaced by each of its four synonyms. "mobile app" is a key itself and also contains "mobile",
// which gives both synonyms and variants. Replacement goes by characters, not by words: "ai"
// inside "email design" yields "emmll design", and "mail" inside "email" yields "einbox design". A
// query of white space alone, line breaks included, yields no term.
INSTANTIATE_TEST_SUITE_P(
    Queries, ExpandSearchQuery,
    ::testing::Values(
        ExpansionCase{"   ", {}, {}}, ExpansionCase{" \n\t\r\n", {}, {}},
        ExpansionCase{"  Dashboard  ", {"dashboard", "admin panel", "control panel", "overview"}, {}},
        ExpansionCase{"inbox", {"inbox", "messaging", "chat", "conversation", "email", "mail"}, {}},
        ExpansionCase{
            "\nSTREAMING\t", {"streaming", "music", "audio", "podcast", "video", "media player"}, {}},
        ExpansionCase{"login page",
                      {"login page"},
                      {"sign in page", "log in page", "authentication page", "auth page"}},
        ExpansionCase{"mobile app", {"mobile app", "mobile", "phone"}, {"phone app", "mobile app app"}},
        ExpansionCase{"404 page", {"404 page"}, {"error page page", "not found page"}},
        ExpansionCase{"email design",
                      {"email design"},
                      {"emartificial intelligencel design", "emmachine learningl design", "emmll design",
                       "mail design", "inbox design", "eemail design", "einbox design"}},
        ExpansionCase{"Dark Mode Dashboard",
                      {"dark mode dashboard"},
                      {"dark mode admin panel", "dark mode control panel", "dark mode overview",
                       "dark theme dashboard", "night mode dashboard", "dark ui dashboard"}},
        // A single word gets no variants, even when keys ("ai", "email", "mail") stand inside it.
        ExpansionCase{"emails", {"emails"}, {}}, ExpansionCase{"zebra crossing", {"zebra crossing"}, {}}));

struct WordStartCase {
    const char *term;
    const char *text;
    bool matches;

    friend void PrintTo(const WordStartCase &c, std::ostream *out) {
        *out << '"' << c.term << "\" in \"" << c.text << '"';
    }
};

class MatchesAtWordStart : public ::testing::TestWithParam<WordStartCase> {};

// The comparison respects case, as "dark" against "Dark mode" shows, so a caller that wants to
// ignore case has to fold both sides beforehand.
TEST_P(MatchesAtWordStart, finds_the_term_only_where_a_word_begins) {
    EXPECT_EQ(SearchVocabulary::matchesAtWordStart(QString::fromUtf8(GetParam().term),
                                                   QString::fromUtf8(GetParam().text)),
              GetParam().matches);
}

// The rule is a word boundary just before the term, with letters, digits and the underscore as
// word characters. So "kit" is found after a hyphen but not after an underscore, and "2" is not
// found in "v2". The boundary may also be the end of a word: ".com" matches in "site.com" because
// "e" and "." differ in kind, whereas "(beta" after a space does not, since neither character
// belongs to a word.
INSTANTIATE_TEST_SUITE_P(
    Terms, MatchesAtWordStart,
    ::testing::Values(WordStartCase{"nav", "top navigation", true},
                      WordStartCase{"gation", "navigation", false}, WordStartCase{"dark", "Dark mode", false},
                      WordStartCase{"dark", "dark mode", true}, WordStartCase{"mode", "dark mode", true},
                      WordStartCase{"dark mode", "my dark mode ui", true},
                      WordStartCase{"navigation", "nav", false},
                      // a later occurrence at a word start counts even when an earlier one is inside a word
                      WordStartCase{"app", "whatsapp app", true}, WordStartCase{"kit", "ui-kit", true},
                      WordStartCase{"kit", "ui_kit", false}, WordStartCase{"2", "v2 layout", false},
                      WordStartCase{"2", "version 2", true},
                      // regular-expression characters in a term are literal
                      WordStartCase{"c++", "learn c++ fast", true}, WordStartCase{"a.b", "axb", false},
                      WordStartCase{"a.b", "see a.b", true}, WordStartCase{"(beta", "app (beta)", false},
                      WordStartCase{".com", "site.com", true},
                      // words in any script begin where their letters begin
                      WordStartCase{"éclair", "un éclair", true}, WordStartCase{"кот", "мой кот", true},
                      WordStartCase{"от", "мой кот", false}, WordStartCase{"データ", "表 データ", true}));

// The boundary test is written by hand for speed; it must agree with the regular expression it stands for
// (Unicode word characters) on every short term and text over letters, digits, separators and
// metacharacters (the empty term included), with a character outside the Basic Multilingual Plane.
TEST(MatchesAtWordStart, agrees_with_the_word_boundary_regular_expression) {
    // Mixes word characters with separators, so the joined texts contain both kinds of boundary.
    // The last letter takes two UTF-16 units, which means that looking one unit back or ahead sees
    // only half of it.
    const QStringList alphabet = {u"a"_s, u"_"_s, u"-"_s, u" "_s, u"é"_s, u"1"_s, u"."_s, u"𝐀"_s};
    const QStringList texts = tarvel::test::allTextsOver(alphabet, 4);
    // The empty term, 8 single characters and 64 pairs make 73 terms.
    QStringList terms{QString()};
    for (const QString &first : alphabet) {
        terms.append(first);
        for (const QString &second : alphabet)
            terms.append(first + second);
    }

    for (const QString &term : std::as_const(terms)) {
        // Escaping keeps a term such as "." literal. The Unicode option makes the boundary count
        // letters like "é" as word characters; without it the expression would see a boundary
        // between "a" and "é". For the empty term the pattern is the boundary alone, so it matches
        // "a" but not "-" or an empty text.
        const QRegularExpression pattern(u"\\b"_s + QRegularExpression::escape(term),
                                         QRegularExpression::UseUnicodePropertiesOption);
        for (const QString &text : std::as_const(texts)) {
            ASSERT_EQ(SearchVocabulary::matchesAtWordStart(term, text), pattern.match(text).hasMatch())
                << '"' << term.toStdString() << "\" in \"" << text.toStdString() << '"';
        }
    }
}

struct AttributeCase {
    const char *query;
    SearchAttributes asset;
    // The score in the attributeFilterScore cases. The contradiction cases reuse the struct and
    // write true or false here, which are stored as 1 or 0.
    int expected;

    friend void PrintTo(const AttributeCase &c, std::ostream *out) { *out << '"' << c.query << '"'; }
};

class AttributeFilterScore : public ::testing::TestWithParam<AttributeCase> {};

// The score grows with the number of different fields the query names: 60 for one, 80 for two and
// 100 for three. A field that is named but absent or different brings the whole score to 0, not
// just its own share.
TEST_P(AttributeFilterScore, rewards_assets_that_hold_every_attribute_the_query_names) {
    EXPECT_EQ(SearchVocabulary::attributeFilterScore(QString::fromUtf8(GetParam().query), GetParam().asset),
              GetParam().expected);
}

// Each of these assets sets a single attribute and leaves the others unset, so a query that names
// a second field cannot be satisfied by it.
const SearchAttributes kDark{.aiColorScheme = u"Dark"_s};
const SearchAttributes kLight{.aiColorScheme = u"Light"_s};
const SearchAttributes kAndroid{.aiPlatform = u"Android"_s};
const SearchAttributes kIos{.aiPlatform = u"iOS"_s};

// A query that is a keyword as a whole uses that entry's filters; otherwise its single words are
// looked up. "admin panel" lists two screen types, but they belong to one field, so matching
// either gives 60. "top nav" is a keyword, while "top nav bar" is not and none of its three words
// is one either, so it scores 0. "dark ios sidebar" is resolved word by word into three fields and
// gives 100.
INSTANTIATE_TEST_SUITE_P(
    Queries, AttributeFilterScore,
    ::testing::Values(
        AttributeCase{"   ", kDark, 0}, AttributeCase{"hello world", kDark, 0},
        AttributeCase{"dark", kDark, 60}, AttributeCase{"dark mode", kDark, 60},
        AttributeCase{"  Dark  ", kDark, 60}, AttributeCase{"dark", kLight, 0}, AttributeCase{"dark", {}, 0},
        // attribute values compare exactly, case included
        AttributeCase{"dark", {.aiColorScheme = u"dark"_s}, 0},
        // the phrase is no keyword, but its words "dark" and "dashboard" are
        AttributeCase{
            "dark mode dashboard", {.aiColorScheme = u"Dark"_s, .aiScreenType = u"Dashboard"_s}, 80},
        AttributeCase{"dark mode dashboard", kDark, 0},
        AttributeCase{"mobile app", {.aiPlatform = u"iOS"_s, .aiSurface = u"Application UI"_s}, 80},
        AttributeCase{"mobile app", kAndroid, 0}, AttributeCase{"mobile", kAndroid, 60},
        // several values of one field are alternatives
        AttributeCase{"admin panel", {.aiScreenType = u"Admin / Management"_s}, 60},
        AttributeCase{"top nav", {.aiNavPattern = u"Top Navigation"_s}, 60},
        AttributeCase{"top nav bar", {.aiNavPattern = u"Top Navigation"_s}, 0},
        AttributeCase{
            "landing page", {.aiSurface = u"Website UI"_s, .aiScreenType = u"Landing / Marketing"_s}, 80},
        AttributeCase{"dark ios sidebar",
                      {.aiColorScheme = u"Dark"_s, .aiPlatform = u"iOS"_s, .aiNavPattern = u"Sidebar"_s},
                      100}));

class ContradictsAttributeFilters : public ::testing::TestWithParam<AttributeCase> {};

// A contradiction needs a stored value that none of the query's alternatives for that field
// accepts. It is not the reverse of a match: "mobile app" on the Android asset scores 0 because
// the surface is unset, yet nothing rules the asset out.
TEST_P(ContradictsAttributeFilters, holds_when_a_stored_attribute_rules_the_asset_out) {
    // Brings the stored integer back to a truth value, so that it can be compared with the
    // function's result.
    EXPECT_EQ(
        SearchVocabulary::contradictsAttributeFilters(QString::fromUtf8(GetParam().query), GetParam().asset),
        GetParam().expected != 0);
}

// An unset attribute and an empty string are both treated as unknown and do not contradict. One
// conflicting field is enough, even when another agrees: for "dark dashboard" the colour scheme
// fits, but the stored screen type "Settings" still rules the asset out. A query without attribute
// words, or a blank one, has no filters and so contradicts nothing.
INSTANTIATE_TEST_SUITE_P(
    Queries, ContradictsAttributeFilters,
    ::testing::Values(
        AttributeCase{"dark", kLight, true}, AttributeCase{"ios", kAndroid, true},
        AttributeCase{"mobile", kAndroid, false}, AttributeCase{"dark", {}, false},
        AttributeCase{"dark", {.aiColorScheme = QString()}, false},
        AttributeCase{"hello world", kLight, false}, AttributeCase{"   ", kLight, false},
        AttributeCase{"dark", kDark, false}, AttributeCase{"dark", kIos, false},
        AttributeCase{"mobile app", kAndroid, false},
        AttributeCase{"dark dashboard", {.aiColorScheme = u"Dark"_s, .aiScreenType = u"Settings"_s}, true}));

} // namespace
