#include "browser/content/graphconnectionfinder.h"
#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywords.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using namespace graphconnections;

const Uuid tagA = *Uuid::parse(u"AAAAAAAA-0000-0000-0000-000000000001");
const Uuid tagB = *Uuid::parse(u"AAAAAAAA-0000-0000-0000-000000000002");

Asset makeAsset(int number, QString hash = {}) {
    Asset asset;
    asset.id = *Uuid::parse(QStringLiteral("00000000-0000-0000-0000-%1").arg(number, 12, 10, QLatin1Char('0')));
    asset.name = QStringLiteral("Asset %1").arg(number);
    asset.filePath = QStringLiteral("2025/01/asset-%1.png").arg(number);
    asset.fileHash = std::move(hash);
    return asset;
}

QList<Uuid> idsOf(const QList<GraphConnection> &connections) {
    QList<Uuid> ids;
    for (const GraphConnection &connection : connections)
        ids.append(connection.asset.id);
    return ids;
}

QList<float> similaritiesOf(const QList<GraphConnection> &connections) {
    QList<float> values;
    for (const GraphConnection &connection : connections)
        values.append(connection.similarity);
    return values;
}

class GraphConnectionFinder : public ::testing::Test {
protected:
    GraphConnectionFinder() {
        for (int number = 1; number <= 8; ++number)
            assets.append(makeAsset(number));
    }
    const Asset &at(int number) const { return assets[number - 1]; }
    Uuid id(int number) const { return at(number).id; }

    QList<Asset> assets; // asset 1 is the centre unless a test says otherwise
};

TEST(GraphKeys, duplicate_keys_prefer_the_hash_then_the_path_and_keywords_are_trimmed_and_lower_cased) {
    Asset asset = makeAsset(1, QStringLiteral("  abc\n"));
    EXPECT_EQ(duplicateKey(asset), QStringLiteral("hash:abc"));
    asset.fileHash = QStringLiteral(" ");
    EXPECT_EQ(duplicateKey(asset), QStringLiteral("path:2025/01/asset-1.png"));
    asset.filePath.clear();
    EXPECT_EQ(duplicateKey(asset), std::nullopt);

    asset.aiLabels = QStringLiteral("Login, ,Form ,login");
    asset.aiPlatform = QStringLiteral(" iOS ");
    asset.aiSurface = QStringLiteral("   ");
    asset.aiComponentsCore = {QStringLiteral("Button")};
    asset.aiComponentsFree = {QStringLiteral("Hero Image")};
    EXPECT_EQ(keywords(asset), (QSet<QString>{"login", "form", "ios", "button", "hero image"}));
    Asset other = makeAsset(2);
    other.aiLabels = QStringLiteral("FORM, hero image, form");
    EXPECT_EQ(sharedKeywordCount(other, keywords(asset)), 2);
}

TEST_F(GraphConnectionFinder, embedding_scores_of_at_most_one_are_shown_as_returned_and_ties_go_by_library_order) {
    const QList<ScoredAsset> similar{{id(1), 1}, {id(6), 0.9f}, {id(5), 0.5f}, {id(3), 0.5f}};
    const QList<GraphConnection> connections = centerConnections(assets, at(1), similar, centerLimit);
    // Asset 3 and 5 tie at 0.5: library order puts 3 first; then the filler at 0.2 in library order.
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(6), id(3), id(5), id(2)}));
    EXPECT_EQ(similaritiesOf(connections), (QList<float>{0.9f, 0.5f, 0.5f, 0.2f}));
}

TEST_F(GraphConnectionFinder, shared_tags_outscore_embeddings_and_normalise_the_scale) {
    assets[0].tagIDs = {tagA, tagB};
    assets[3].tagIDs = {tagA, tagB, tagB}; // asset 4: two distinct shared tags, score 4
    const QList<GraphConnection> connections =
        centerConnections(assets, at(1), {{id(7), 0.8f}}, centerLimit);
    EXPECT_EQ(idsOf(connections).mid(0, 2), (QList<Uuid>{id(4), id(7)}));
    EXPECT_FLOAT_EQ(connections[0].similarity, 1.0f);
    EXPECT_FLOAT_EQ(connections[1].similarity, 0.2f);
}

TEST_F(GraphConnectionFinder, a_centre_with_nothing_to_go_by_is_filled_up_in_library_order_without_duplicates) {
    assets[0].fileHash = QStringLiteral("same");
    assets[2].fileHash = QStringLiteral("same"); // the centre's own file again
    assets[4].fileHash.clear();
    assets[5].fileHash.clear();
    assets[5].filePath = assets[4].filePath; // an empty hash is matched by its path
    assets[1].isInTrash = true;
    const QList<GraphConnection> connections = centerConnections(assets, at(1), {}, centerLimit);
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(4), id(5), id(7), id(8)}));
    EXPECT_EQ(similaritiesOf(connections), (QList<float>(4, 0.2f)));
}

TEST_F(GraphConnectionFinder, two_files_with_one_hash_give_one_connection_and_trashed_assets_none) {
    assets[5].fileHash = QStringLiteral("twin");
    assets[6].fileHash = QStringLiteral("twin");
    assets[7].isInTrash = true;
    const QList<GraphConnection> connections =
        centerConnections(assets, at(1), {{id(8), 0.95f}, {id(6), 0.9f}, {id(7), 0.85f}}, centerLimit);
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(6), id(2), id(3), id(4)}));
}

TEST_F(GraphConnectionFinder, a_library_with_only_the_centre_gives_no_connections) {
    EXPECT_TRUE(centerConnections({at(1)}, at(1), {{id(1), 1}}, centerLimit).isEmpty());
}

TEST_F(GraphConnectionFinder, an_expansion_takes_new_embedding_matches_then_fills_up_in_library_order) {
    const GraphContents contents{id(1), {id(2), id(3)}, {*duplicateKey(at(1)), *duplicateKey(at(2)), *duplicateKey(at(3))}};
    // The centre, the node itself and shown neighbours are skipped; the first new match is taken as scored.
    QList<GraphConnection> connections = expansionConnections(
        assets, id(2), contents, {{id(1), 0.99f}, {id(2), 0.98f}, {id(3), 0.97f}, {id(6), 1.4f}}, expansionLimit);
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(6), id(4)}));
    EXPECT_EQ(similaritiesOf(connections), (QList<float>{1.0f, 0.2f}));

    // Nothing from the search: the first two eligible assets in library order.
    connections = expansionConnections(assets, id(2), contents, {}, expansionLimit);
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(4), id(5)}));
    // An unknown node gets nothing.
    EXPECT_TRUE(expansionConnections(assets, makeAsset(99).id, contents, {}, expansionLimit).isEmpty());
}

TEST_F(GraphConnectionFinder, one_expansion_never_takes_an_asset_or_a_file_twice) {
    assets[4].fileHash = QStringLiteral("twin"); // asset 5
    assets[3].fileHash = QStringLiteral("twin"); // asset 4, the first filler candidate
    const GraphContents contents{id(1), {id(2)}, {*duplicateKey(at(1)), *duplicateKey(at(2))}};
    const QList<GraphConnection> connections =
        expansionConnections(assets, id(2), contents, {{id(5), 0.7f}, {id(5), 0.6f}}, expansionLimit);
    // The search's asset 5 is not taken again, and asset 4 is the same file: the filler goes on to 3.
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(5), id(3)}));
}

TEST_F(GraphConnectionFinder, expansion_filler_scores_grow_with_shared_tags_and_words_up_to_0_9) {
    QList<Uuid> sixTags;
    for (int number = 1; number <= 6; ++number)
        sixTags.append(*Uuid::parse(QStringLiteral("BBBBBBBB-0000-0000-0000-%1").arg(number, 12, 10, QLatin1Char('0'))));
    assets[1].tagIDs = sixTags;
    assets[1].aiLabels = QStringLiteral("login, form");
    assets[2].tagIDs = sixTags;                 // 0.2 + 0.72 = 0.92: capped
    assets[3].tagIDs = {sixTags[0]};             // 0.2 + 0.12
    assets[3].aiLabels = QStringLiteral("Form"); //  + 0.04
    const GraphContents contents{id(1), {id(2)}, {*duplicateKey(at(1)), *duplicateKey(at(2))}};
    const QList<GraphConnection> connections = expansionConnections(assets, id(2), contents, {}, expansionLimit);
    EXPECT_EQ(idsOf(connections), (QList<Uuid>{id(3), id(4)}));
    EXPECT_FLOAT_EQ(connections[0].similarity, 0.9f);
    EXPECT_FLOAT_EQ(connections[1].similarity, 0.36f);
}

// After an import the kept keyword index is extended by the appended assets: it must answer exactly as an
// index built over the whole grown list, for every split of the list into indexed and appended assets.
TEST_F(GraphConnectionFinder, an_index_extended_by_appended_assets_answers_as_one_built_over_the_whole_list) {
    assets[0].tagIDs = {tagA};
    assets[0].aiLabels = QStringLiteral("Checkout, form");
    assets[1].aiLabels = QStringLiteral("form");
    assets[2].tagIDs = {tagB};
    assets[3].isInTrash = true;
    assets[3].tagIDs = {tagA};
    assets[4].tagIDs = {tagA, tagB, tagA};          // a tag named twice is listed once
    assets[5].aiLabels = QStringLiteral("FORM, form"); // so is a word
    assets[5].aiPlatform = QStringLiteral(" iOS ");
    assets[6].aiComponentsCore = {QStringLiteral("Checkout")};
    assets[7] = assets[2]; // an id listed twice: the first position stands
    assets[7].aiSurface = QStringLiteral("Modal");

    QSet<QString> words{QStringLiteral("absent")};
    QString lowered;
    for (const Asset &asset : std::as_const(assets))
        forEachKeyword(asset, [&](QStringView word) {
            lowerInto(word, lowered);
            words.insert(lowered);
        });
    const GraphKeywordIndex whole(assets, 9);
    for (qsizetype indexed = 1; indexed < assets.size(); ++indexed) {
        SCOPED_TRACE(indexed);
        const GraphKeywordIndex earlier(assets.first(indexed), 5);
        const GraphKeywordIndex extended(earlier, assets.sliced(indexed), 9);
        EXPECT_TRUE(extended.isBuiltOver(9));
        EXPECT_EQ(earlier.size(), indexed) << "the earlier index stays as it was";
        ASSERT_EQ(extended.size(), whole.size());
        for (qsizetype position = 0; position < whole.size(); ++position) {
            EXPECT_EQ(extended.isInTrash(position), whole.isInTrash(position));
            EXPECT_EQ(extended.positionOf(assets[position].id), whole.positionOf(assets[position].id));
        }
        for (const Uuid &tag : {tagA, tagB})
            EXPECT_EQ(extended.positionsWithTag(tag), whole.positionsWithTag(tag));
        for (const QString &word : std::as_const(words))
            EXPECT_EQ(extended.positionsWithWord(word), whole.positionsWithWord(word)) << word.toStdString();
        // The graph finds the appended assets by the tags and words they share with the centre.
        EXPECT_EQ(idsOf(centerConnections(assets, extended, at(1), {}, centerLimit)),
                  idsOf(centerConnections(assets, whole, at(1), {}, centerLimit)));
    }
    // The shared tag first, then the shared words in library order: what the comparisons above rest on.
    EXPECT_EQ(idsOf(centerConnections(assets, whole, at(1), {}, centerLimit)).mid(0, 3),
              (QList<Uuid>{id(5), id(2), id(6)}));
}

} // namespace
} // namespace tarvel::test
