/*
 * Checks the JSON form, equality and hashing of ScoredTag, and the text form of a list of them.
 * Single objects go through the decode helper, while lists use ScoredTag::decodeList and
 * ScoredTag::encodeList. Decoding is strict: a missing, null or ill-typed member fails with an
 * error that begins with the key, and one bad element fails the whole list.
 */
#include "model/scoredtag.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

Result<ScoredTag> decode(const QByteArray &text) {
    return json::decodeObject<ScoredTag>(text, &ScoredTag::fromJson);
}

} // namespace

TEST(ScoredTag, decodes_its_three_members_and_encodes_them_back) {
    const Result<ScoredTag> decoded = decode(R"({"tag":"button","score":0.8,"confidence":"high"})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->tag, QStringLiteral("button"));
    // The JSON number is read as a double and narrowed, so the comparison is with 0.8f and not
    // with 0.8, which is a different value.
    EXPECT_EQ(decoded->score, 0.8f);
    EXPECT_EQ(decoded->confidence, TagConfidence::high);

    const QJsonObject encoded = decoded->toJson();
    // QJsonObject returns its keys sorted, so this order says nothing about the order of the
    // members in ScoredTag.
    EXPECT_EQ(encoded.keys(), (QStringList{"confidence", "score", "tag"}));
    EXPECT_EQ(encoded.value("confidence").toString(), QStringLiteral("high"));
    // Widening 0.8f gives about 0.800000012, which is not the double 0.8. Casting back to float
    // recovers the exact score.
    EXPECT_EQ(float(encoded.value("score").toDouble()), 0.8f);
}

struct Rejected {
    const char *text;
    const char *namedKey;
};

class ScoredTagRejects : public ::testing::TestWithParam<Rejected> {};

// Checks the start of the message, not just its content, so the key must lead the error.
TEST_P(ScoredTagRejects, bad_members_naming_the_key) {
    const Result<ScoredTag> decoded = decode(GetParam().text);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().startsWith(QString::fromLatin1(GetParam().namedKey)))
        << decoded.error().toStdString();
}

// Confidence names are matched with their case, so "High" fails. The score 1e39 is a valid double
// but lies beyond the largest float, about 3.4e38, and must be refused instead of becoming
// infinity. A null tag is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Members, ScoredTagRejects,
    ::testing::Values(Rejected{R"({"tag":"button","score":0.8,"confidence":"High"})", "confidence"},
                      Rejected{R"({"tag":"button","score":0.8,"confidence":"certain"})", "confidence"},
                      Rejected{R"({"tag":"button","confidence":"high"})", "score"},
                      Rejected{R"({"tag":"button","score":"0.8","confidence":"high"})", "score"},
                      Rejected{R"({"tag":"button","score":1e39,"confidence":"high"})", "score"},
                      Rejected{R"({"score":0.8,"confidence":"low"})", "tag"},
                      Rejected{R"({"tag":null,"score":0.8,"confidence":"low"})", "tag"}));

// The two zeros compare equal though their bit patterns differ. Hashing the raw bits would break
// the rule that equal values hash alike, and the set would then keep both.
TEST(ScoredTag, zero_scores_of_either_sign_are_equal_and_hash_alike) {
    const ScoredTag positive{QStringLiteral("card"), 0.0f, TagConfidence::low};
    const ScoredTag negative{QStringLiteral("card"), -0.0f, TagConfidence::low};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive), qHash(negative));
    EXPECT_EQ((QSet<ScoredTag>{positive, negative}).size(), 1);
}

TEST(ScoredTag, differing_confidence_makes_tags_unequal) {
    const ScoredTag high{QStringLiteral("card"), 0.5f, TagConfidence::high};
    const ScoredTag medium{QStringLiteral("card"), 0.5f, TagConfidence::medium};
    EXPECT_NE(high, medium);
    // Hash containers tolerate collisions, so unequal hashes are not required for correctness; the
    // check shows that confidence takes part in the hash.
    EXPECT_NE(qHash(high), qHash(medium));
}

TEST(ScoredTagList, stored_default_is_an_empty_list) {
    const Result<QList<ScoredTag>> tags = ScoredTag::decodeList("[]");
    ASSERT_TRUE(tags.ok()) << tags.error().toStdString();
    EXPECT_TRUE(tags->isEmpty());
    EXPECT_EQ(ScoredTag::encodeList({}), QByteArray("[]"));
}

// The score 0.8f has no exact decimal form as short as 0.8, so this also shows that the written
// number has enough digits to give back the same float.
TEST(ScoredTagList, survives_its_stored_text) {
    const QList<ScoredTag> tags{{QStringLiteral("button"), 0.8f, TagConfidence::high},
                                {QStringLiteral("dark mode"), 0.25f, TagConfidence::low}};
    const Result<QList<ScoredTag>> decoded = ScoredTag::decodeList(ScoredTag::encodeList(tags));
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, tags);
}

// The first element is valid and its score is the integer 1, so the failure must come from "LOW"
// in the second. The error therefore starts with the zero-based index 1 followed by the member.
TEST(ScoredTagList, one_bad_element_fails_the_whole_list) {
    const Result<QList<ScoredTag>> badElement = ScoredTag::decodeList(
        R"([{"tag":"a","score":1,"confidence":"high"},{"tag":"b","score":1,"confidence":"LOW"}])");
    ASSERT_FALSE(badElement.ok());
    EXPECT_TRUE(badElement.error().startsWith(QStringLiteral("[1].confidence")))
        << badElement.error().toStdString();

    // Three other ways to fail: an element that is no object, a top level that is no array, and
    // empty text, which is not the same as the empty list "[]".
    EXPECT_FALSE(ScoredTag::decodeList(R"(["button"])").ok());
    EXPECT_FALSE(ScoredTag::decodeList(R"({"tag":"a"})").ok());
    EXPECT_FALSE(ScoredTag::decodeList("").ok());
}
