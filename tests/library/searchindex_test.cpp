/*
 * Checks that a search index built from an earlier index, or grown by appended assets, answers
 * like one built from the whole list. foldedCount() tells how many assets had their texts folded
 * anew, which is how the tests see that the rest was reused. rankedNames() and answersOf() turn an
 * index's answers into comparable values; an index answers with positions, so both need the list
 * it was made from, in the same order. matchesOneByOne() gives the reference answer without
 * building an index.
 */
#include "library/searchranking.h"
#include "library/searchindex.h"
#include "library/searchvocabulary.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// Assets with fresh ids, named Screen 0, Screen 1 and so on, with one shared caption; the tests
// then plant their search words in single fields. Two calls give equal names but different ids.
QList<Asset> library(int count) {
    QList<Asset> assets;
    for (int number = 0; number < count; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screen %1").arg(number);
        asset.aiCaption = QStringLiteral("A settings page");
        assets.append(asset);
    }
    return assets;
}

QStringList rankedNames(const QList<Tag> &tags, const QList<Asset> &assets, const SearchIndex &index,
                        const QString &query) {
    // The first expanded term is passed on as the query itself. It is read without a check, so the
    // query must expand to at least one term.
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    QStringList names;
    for (const qsizetype position : SearchRanking::rank(tags, index, terms, terms.first(), {}, 50))
        names.append(assets[position].name);
    return names;
}

TEST(SearchIndex, an_edit_refolds_only_the_edited_assets_and_the_search_follows_it) {
    const Tag checkout{Uuid::create(), QStringLiteral("Checkout Flows"), TagColor::blue, {}};
    QList<Asset> assets = library(5000);
    const SearchIndex before(assets);
    EXPECT_EQ(before.foldedCount(), 5000);
    EXPECT_TRUE(rankedNames({checkout}, assets, before, QStringLiteral("login")).isEmpty());

    assets[10].name = QStringLiteral("Login form"); // a rename
    assets[20].tagIDs.append(checkout.id);           // a tag added
    // With the previous index given, 4998 entries are taken over and positions 10 and 20 are
    // folded again.
    const SearchIndex after(assets, &before);
    EXPECT_EQ(after.foldedCount(), 2);
    EXPECT_EQ(rankedNames({checkout}, assets, after, QStringLiteral("login")), QStringList{"Login form"});
    // Screen 20 has the word neither in its name nor in its caption; it is found through the tag's
    // name.
    EXPECT_EQ(rankedNames({checkout}, assets, after, QStringLiteral("checkout")), QStringList{"Screen 20"});
    // The same answers as ranking the list itself.
    const QStringList terms = SearchVocabulary::expandSearchQuery(QStringLiteral("checkout"));
    EXPECT_EQ(SearchRanking::rank({checkout}, assets, terms, terms.first(), {}, 50).first().id, assets[20].id);
}

TEST(SearchIndex, equal_analysed_attributes_are_held_once_and_an_edit_of_one_refolds_its_asset) {
    QList<Asset> assets = library(5000);
    for (Asset &asset : assets) {
        asset.aiColorScheme = QStringLiteral("light");
        asset.aiPlatform = QStringLiteral("web");
    }
    const SearchIndex before(assets);
    EXPECT_EQ(before.rankedFacts(0).attributesClass, before.rankedFacts(1).attributesClass);
    EXPECT_EQ(before.attributeClasses().size(), 1u);

    assets[7].aiColorScheme = QStringLiteral("dark");
    const SearchIndex after(assets, &before);
    EXPECT_EQ(after.foldedCount(), 1);
    // The earlier index is not changed by the one made from it, so it still holds light for
    // position 7.
    EXPECT_FALSE(before.holdsSearchedFieldsOf(7, assets[7]));
    EXPECT_TRUE(after.holdsSearchedFieldsOf(7, assets[7]));
    EXPECT_EQ(after.attributesAt(7).aiColorScheme, QStringLiteral("dark"));
    EXPECT_EQ(after.attributesAt(8), before.attributesAt(8));
    // One class is light/web for 4999 assets, the other dark/web for position 7.
    EXPECT_EQ(after.attributeClasses().size(), 2u);
}

TEST(SearchIndex, assets_that_moved_or_came_and_went_keep_or_get_their_entries) {
    QList<Asset> assets = library(6);
    const SearchIndex before(assets);
    Asset added = assets.first();
    added.id = Uuid::create();
    added.name = QStringLiteral("Login added");
    // From positions 0 1 2 3 4 5 the list becomes 1 3 4 5 0 with the new asset in front. It has
    // six entries again, so an equal length says nothing about equal content, and entries cannot
    // be matched by position.
    assets.removeAt(2);
    assets.move(0, 4);
    assets.prepend(added);
    const SearchIndex after(assets, &before);
    EXPECT_EQ(after.foldedCount(), 1);
    ASSERT_EQ(after.size(), assets.size());
    for (qsizetype position = 0; position < assets.size(); ++position) {
        EXPECT_EQ(after.rankedFacts(position).id, assets[position].id);
        EXPECT_TRUE(after.holdsSearchedFieldsOf(position, assets[position]));
    }
    EXPECT_EQ(rankedNames({}, assets, after, QStringLiteral("login")), QStringList{"Login added"});
}

TEST(SearchIndex, a_trashed_asset_leaves_the_ranking_made_from_the_previous_index) {
    QList<Asset> assets = library(3);
    assets[1].name = QStringLiteral("Login");
    const SearchIndex before(assets);
    assets[1].isInTrash = true;
    const SearchIndex after(assets, &before);
    // The list given here already has the asset in the trash, yet it is ranked: the ranking goes
    // by the state the index took in when it was made.
    EXPECT_EQ(rankedNames({}, assets, before, QStringLiteral("login")), QStringList{"Login"});
    EXPECT_TRUE(rankedNames({}, assets, after, QStringLiteral("login")).isEmpty());
}

// Texts hidden in every searchable field.
QList<Asset> textLibrary() {
    QList<Asset> assets = library(4);
    assets[0].name = QStringLiteral("Login screen");
    assets[1].ocrText = QStringLiteral("Sign in");
    assets[2].sourceTitle = QStringLiteral("Dribbble Shot");
    // The word log starts the second component and not the field, so joined components must keep
    // their word starts.
    assets[2].aiComponentsFree = {QStringLiteral("toggle"), QStringLiteral("Log list")};
    assets[3].aiCaption = QStringLiteral("A profile SCREEN with an avatar");
    return assets;
}

// The reference answer: each text is matched alone, so a match cannot come from a neighbouring
// asset's text.
std::vector<bool> matchesOneByOne(const QList<Asset> &assets, const QString &term) {
    std::vector<bool> matches;
    for (const Asset &asset : assets)
        matches.push_back(SearchVocabulary::matchesAtWordStart(term, SearchIndex::searchableText(asset)));
    return matches;
}

TEST(SearchIndex, an_index_made_from_an_earlier_one_matches_like_each_text_made_alone) {
    const QList<Asset> assets = textLibrary();
    const SearchIndex earlier(assets);
    QList<Asset> edited = assets; // in place: one renamed
    edited[1].name = QStringLiteral("Welcome");
    // A new order in which position 1 becomes another asset by its id and position 3 is the same
    // asset with a changed field, so reused and fresh texts lie side by side.
    QList<Asset> moved{assets[2], assets[0], assets[1], assets[3]};
    moved[1].id = Uuid::create();
    moved[1].name = QStringLiteral("New login");
    moved[3].aiComponentsCore = {QStringLiteral("Log")}; // analysed since
    for (const QList<Asset> &changed : {assets, edited, moved}) {
        const SearchIndex incremental(changed, &earlier);
        // Also terms found inside a word ("in"; "t", which starts a word of the same text further on) and
        // one across two assets' texts.
        for (const QString term : {"log", "welcome", "screen", "toggle", "new", "sign", "dribbble", "in", "t",
                                   " \nscreen", "avatar"})
            EXPECT_EQ(incremental.matchesOf({term}), matchesOneByOne(changed, term)) << term.toStdString();
    }
}

TEST(SearchIndex, each_field_is_read_back_from_the_searchable_text_even_when_lower_case_is_longer) {
    Asset asset = library(1).first();
    asset.name = QStringLiteral("İstanbul Öffnen"); // "İ" lower-cases to two characters
    asset.notes = QStringLiteral("Log in");
    // An empty and an absent text must both read back as empty, without shifting the fields after
    // them.
    asset.aiLabels = QString();
    asset.sourceTitle = std::nullopt;
    asset.aiComponentsCore = {QStringLiteral("Tab Bar"), QStringLiteral("Card")};
    const SearchIndex index(QList<Asset>{asset});
    using Field = SearchIndex::TextField;
    SearchIndex::AssetTexts texts;
    texts.read(index, 0);
    // The folded name is longer than the original, so field bounds taken from the original's
    // length would cut it short and shift the notes.
    EXPECT_EQ(texts.field(Field::name), asset.name.toLower());
    EXPECT_EQ(texts.field(Field::notes), QStringLiteral("log in"));
    EXPECT_EQ(texts.field(Field::labels), QString());
    EXPECT_EQ(texts.field(Field::sourceTitle), QString());
    EXPECT_EQ(texts.field(Field::caption), QStringLiteral("a settings page"));
    EXPECT_EQ(texts.field(Field::coreComponents), QStringLiteral("tab bar card"));
    EXPECT_EQ(texts.searchableText(), SearchIndex::searchableText(asset));
    // The notes earn their own points, not the name's.
    EXPECT_EQ(SearchRanking::scoreAsset(asset, {QStringLiteral("log")}, QStringLiteral("log"), {}), 50);
    EXPECT_EQ(rankedNames({}, {asset}, index, QStringLiteral("log")), QStringList{asset.name});
}

TEST(SearchIndex, an_index_grown_by_appended_assets_answers_as_one_of_the_whole_list) {
    const QList<Asset> assets = textLibrary();
    const SearchIndex before(assets);
    QList<Asset> appended = library(2);
    appended[0].name = QStringLiteral("Login flow");
    appended[1].aiCaption = QStringLiteral("A landing page with a sign up form");
    const SearchIndex grown(before, appended);
    const SearchIndex whole(assets + appended);
    EXPECT_EQ(grown.foldedCount(), 2);
    for (const QString text : {"log", "sign", "landing", "screen", "zzz"}) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(text);
        EXPECT_EQ(grown.matchesOf(terms), whole.matchesOf(terms)) << text.toStdString();
        EXPECT_EQ(rankedNames({}, assets + appended, grown, text), rankedNames({}, assets + appended, whole, text));
    }
    EXPECT_EQ(grown.positionsOf(appended), whole.positionsOf(appended));
}

QString textAt(const SearchIndex &index, qsizetype position) {
    SearchIndex::AssetTexts texts;
    texts.read(index, position);
    // Copied out, as the texts object ends with this function.
    return texts.searchableText().toString();
}

TEST(SearchIndex, an_index_grown_again_and_again_answers_as_one_of_the_whole_list) {
    // One asset at a time, one of them with a text long enough to make the appended texts join the
    // others; and each grown index is the previous index of one made over the whole list.
    QList<Asset> assets = textLibrary();
    SearchIndex grown(assets);
    QList<Asset> added = library(4);
    added[0].name = QStringLiteral("Login flow");
    // 1 << 20 is 1048576 characters, and the word to search for comes only after them.
    added[1].ocrText = QString(1 << 20, u'x') + QStringLiteral(" signup");
    added[2].aiCaption = QStringLiteral("A landing page with a sign up form");
    added[3].notes = QStringLiteral("log book");
    for (const Asset &asset : std::as_const(added)) {
        // The assignment ends the index that the new one was grown from, so the grown index must
        // keep hold of whatever it took over.
        grown = SearchIndex(grown, {asset});
        assets.append(asset);
        const SearchIndex whole(assets);
        // The list and the grown index agree entry for entry, so nothing may be folded.
        const SearchIndex remade(assets, &grown);
        EXPECT_EQ(remade.foldedCount(), 0);
        for (qsizetype position = 0; position < assets.size(); ++position) {
            EXPECT_EQ(textAt(grown, position), textAt(whole, position)) << position;
            EXPECT_EQ(textAt(remade, position), textAt(whole, position)) << position;
        }
        // xxx hits the start of the long text, zzz occurs nowhere.
        for (const QString text : {"log", "sign", "landing", "screen", "xxx", "zzz"}) {
            const QStringList terms = SearchVocabulary::expandSearchQuery(text);
            EXPECT_EQ(grown.matchesOf(terms), whole.matchesOf(terms)) << text.toStdString();
            EXPECT_EQ(remade.matchesOf(terms), whole.matchesOf(terms)) << text.toStdString();
            EXPECT_EQ(rankedNames({}, assets, grown, text), rankedNames({}, assets, whole, text));
        }
    }
}

// Assets with every kind of text an index stores: mixed case, lower case already, non-ASCII letters (some
// outside Latin-1, one lower-casing to two characters), empty and absent fields, tags and attributes.
QList<Asset> mixedLibrary() {
    QList<Asset> assets = library(8);
    assets[0].name = QStringLiteral("Login SCREEN");
    assets[0].aiSummary = QStringLiteral("A Login form with Social buttons");
    assets[0].highLevelTags = {{QStringLiteral("Auth"), 0.9f, TagConfidence::high}};
    assets[0].aiScreenType = QStringLiteral("Login");
    assets[1].name = QStringLiteral("café menü");
    assets[1].notes = QStringLiteral("Crème brûlée Übersicht");
    assets[1].aiCaption = std::nullopt;
    assets[1].aiContentSubtype = QStringLiteral("Menu");
    assets[2].name = QStringLiteral("İstanbul Ταξίδι");
    assets[2].ocrText = QStringLiteral("Σίγμα ΟΔΟΣ 東京 ログイン 🙂 tab");
    assets[2].uiElementTags = {{QStringLiteral("Tab Bar"), 0.5f, TagConfidence::medium},
                               {QStringLiteral("Κουμπί"), 0.4f, TagConfidence::low}};
    // An empty name shows up in the answers as a bare score, as in =30.
    assets[3].name = QString();
    assets[3].aiCaption = QString();
    assets[3].aiLabels = QStringLiteral("button, toggle, LOGIN");
    assets[3].aiColorScheme = QStringLiteral("dark");
    assets[3].aiPlatform = QStringLiteral("mobile");
    assets[4].sourceTitle = QStringLiteral("Dribbble — Settings Shot");
    assets[4].aiComponentsCore = {QStringLiteral("Tab Bar"), QStringLiteral("Search Field")};
    assets[4].aiComponentsFree = {QStringLiteral("Avatar")};
    assets[4].aiColorScheme = QStringLiteral("light");
    assets[5].name = QStringLiteral("dashboard");
    assets[5].aiSummary = QStringLiteral("dashboard with charts");
    assets[5].aiScreenType = QStringLiteral("Dashboard");
    assets[5].aiColorScheme = QStringLiteral("dark");
    assets[6].name = QStringLiteral("Checkout");
    // Stays in the index: the filter still reports it, the ranking leaves it out.
    assets[6].isInTrash = true;
    assets[7].name = QStringLiteral("Settings ß Straße");
    // signup stands behind 300 other characters and must still be found as a word start.
    assets[7].notes = QString(300, u'x') + QStringLiteral(" signup");
    return assets;
}

// What an index answers for a query: the filter's matches, and the ranked names with their scores.
QString answersOf(const QList<Tag> &tags, const QList<Asset> &assets, const SearchIndex &index,
                  const QString &query) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    QHash<Uuid, QString> tagNames;
    for (const Tag &tag : tags)
        tagNames.insert(tag.id, tag.name.toLower());
    QString answers;
    for (const bool matches : index.matchesOf(terms))
        answers += matches ? u'1' : u'0';
    for (const qsizetype position : SearchRanking::rank(tags, index, terms, terms.first(), {}, 50)) {
        // The score is computed from the asset itself, not from the index, and stands next to a
        // rank the index decided.
        answers +=
            u' ' + assets[position].name + u'=' +
            QString::number(SearchRanking::scoreAsset(assets[position], terms, terms.first(), tagNames));
    }
    return answers;
}

TEST(SearchIndex, answers_a_table_of_queries_the_same_whether_made_whole_grown_or_after_edits) {
    const Tag kit{Uuid::create(), QStringLiteral("Button Kit"), TagColor::blue, {}};
    QList<Asset> assets = mixedLibrary();
    assets[4].tagIDs = {kit.id};
    // Each answer is one digit per asset, then the ranked names with their scores. For tab,
    // 00101000 says that the filter matches positions 2 and 4, and both are ranked, with 110 and
    // 50. The filter and the ranking read different fields: menu matches no searchable text, yet
    // ranks café menü, whose content subtype is Menu, at 70. For checkout, position 6 matches but
    // is in the trash, so no name follows.
    const struct {
        const char *query;
        const char *answers;
    } table[] = {
        {"login", "10010000 =30"},
        {"LOGIN", "10010000 =30"},
        {"café", "01000000 café menü=100"},
        {"crème", "01000000 café menü=50"},
        {"übersicht", "01000000 café menü=50"},
        {"menu", "00000000 café menü=70"},
        {"i̇stanbul", "00100000 İstanbul Ταξίδι=100"},
        {"σίγμα", "00100000 İstanbul Ταξίδι=60"},
        {"οδος", "00000000"},
        {"東京", "00100000 İstanbul Ταξίδι=60"},
        {"ログイン", "00100000 İstanbul Ταξίδι=60"},
        {"tab", "00101000 İstanbul Ταξίδι=110 Screen 4=50"},
        {"κουμπί", "00000000 İstanbul Ταξίδι=50"},
        {"button", "00010000 Login SCREEN=80 Screen 4=40 =30"},
        {"dark dashboard", "00000000"},
        {"dark", "00000000"},
        {"checkout", "00000010"},
        {"straße", "00000001 Settings ß Straße=100"},
        {"signup", "00000001 Settings ß Straße=50"},
        {"auth", "10010000 Login SCREEN=225 =27"},
        {"zzz", "00000000"},
    };
    // Takes the way the index was made, so that a failure names it with the query.
    const auto expectTable = [&](const QList<Asset> &list, const SearchIndex &index, const char *made) {
        for (const auto &[query, answers] : table) {
            EXPECT_EQ(answersOf({kit}, list, index, QString::fromUtf8(query)), QString::fromUtf8(answers))
                << made << ": " << query;
        }
    };
    const SearchIndex whole(assets);
    expectTable(assets, whole, "whole");
    // Three assets first, then five appended; the first index is a temporary that is gone after
    // this line.
    const SearchIndex grown(SearchIndex(assets.mid(0, 3)), assets.mid(3));
    expectTable(assets, grown, "grown");

    // Edits of no searched text keep every entry; edits of one refold that asset alone.
    QList<Asset> unchanged = assets;
    unchanged[0].isFavorite = true;
    unchanged[1].rating = 4;
    unchanged[2].highLevelTags = assets[2].highLevelTags; // the same values, copied
    // A newly built list with equal values, so the comparison must go by content and not by shared
    // storage.
    unchanged[4].aiComponentsCore = QStringList{QStringLiteral("Tab Bar"), QStringLiteral("Search Field")};
    const SearchIndex kept(unchanged, &whole);
    EXPECT_EQ(kept.foldedCount(), 0);
    const auto shared = std::make_shared<const SearchIndex>(whole);
    // Compares the pointers: with no searched text changed, updated() must return the very index
    // it was given.
    EXPECT_EQ(SearchIndex::updated(unchanged, shared), shared) << "the index stands for the changed list";
    expectTable(unchanged, kept, "kept");

    QList<Asset> edited = assets;
    edited[0].name = QStringLiteral("Login screen"); // the case alone
    edited[1].notes = QString();                     // emptied
    edited[2].uiElementTags = {};                    // a tag dropped
    edited[3].aiCaption = std::nullopt;              // absent instead of empty
    edited[5].aiScreenType = QStringLiteral("dashboard");
    const SearchIndex refolded(edited, &whole);
    // Positions 0, 1, 2, 3 and 5. The new case of the name at 0 and the absent caption at 3 count
    // as edits although their folded text stays the same.
    EXPECT_EQ(refolded.foldedCount(), 5);
    for (const auto &[query, answers] : table) {
        // Compared with an index made fresh and not with the table, because the edits change
        // answers: crème stood in the notes emptied above.
        EXPECT_EQ(answersOf({kit}, edited, refolded, QString::fromUtf8(query)),
                  answersOf({kit}, edited, SearchIndex(edited), QString::fromUtf8(query)))
            << query;
    }
}

// A position is given only to an asset that lies after the one found before it: from 3 there is no
// way back to 0, hence -1.
TEST(SearchIndex, the_assets_of_a_collection_are_found_in_the_library_order) {
    const QList<Asset> assets = textLibrary();
    const SearchIndex index(assets);
    // Reversed, only the first asset is found in the library's order; the rest are left to the caller.
    EXPECT_EQ(index.positionsOf({assets[3], assets[0]}), (std::vector<qsizetype>{3, -1}));
    EXPECT_EQ(index.positionsOf(assets), (std::vector<qsizetype>{0, 1, 2, 3}));
    // Gaps are allowed as long as the order is kept.
    EXPECT_EQ(index.positionsOf({assets[0], assets[2], assets[3]}), (std::vector<qsizetype>{0, 2, 3}));
}

} // namespace
} // namespace tarvel::test
