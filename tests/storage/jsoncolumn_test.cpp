/*
 * Checks how JSON column texts become lists of strings or scored tags, and how string lists are
 * written back. Two parameterized suites hand a text and a fresh TextInterner to a decoder and
 * compare the whole resulting list, so a text that is refused anywhere must give an empty list,
 * not its readable part. Two plain tests add what a table of texts cannot show: that one interner
 * used for two calls makes equal texts share storage, and the exact bytes of the encoder.
 */
#include "storage/jsoncolumn.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct StringsCase {
    const char *text;
    // Empty both for a text that holds an empty list and for one that is refused, so a case cannot
    // tell these two apart.
    QStringList expected;
};

struct ScoredTagsCase {
    const char *text;
    QList<ScoredTag> expected;
};

class StringListColumn : public ::testing::TestWithParam<StringsCase> {};

class ScoredTagColumn : public ::testing::TestWithParam<ScoredTagsCase> {};

// 0.625 is 5/8, which a float holds exactly, so the spellings 0.625 and 6.25e-1 can both be
// compared for equality.
const ScoredTag button{QStringLiteral("button"), 0.625f, TagConfidence::high};

} // namespace

// Compact texts take a quick path, anything else the full decoder; both must read alike. Where the
// full decoder is lenient (a raw tab in a string, a number without its leading zero), it decides.
TEST_P(StringListColumn, reads_the_list_or_an_empty_one) {
    TextInterner texts;
    EXPECT_EQ(jsoncolumn::decodeStrings(QByteArrayView(GetParam().text), texts), GetParam().expected)
        << GetParam().text;
}

// One bad element empties the whole list: ["a",7] and ["a",] give nothing rather than "a". In
// contrast [""] is a list of one empty string.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringListColumn,
    ::testing::Values(StringsCase{"[]", {}}, StringsCase{R"(["a","b"])", {"a", "b"}},
                      StringsCase{R"([ "a" , "b" ])", {"a", "b"}}, StringsCase{R"(["a\/b"])", {"a/b"}},
                      StringsCase{R"(["\u0041\""])", {"A\""}}, StringsCase{"[\"caf\xc3\xa9\"]", {"café"}},
                      StringsCase{R"([""])", {""}}, StringsCase{R"(["a",7])", {}}, StringsCase{R"(["a")", {}},
                      StringsCase{R"({"a":"b"})", {}}, StringsCase{"", {}}, StringsCase{R"(["a"]x)", {}},
                      StringsCase{R"(["a",])", {}}, StringsCase{"[\"a\tb\"]", {"a\tb"}},
                      StringsCase{"null", {}}));

TEST_P(ScoredTagColumn, reads_the_list_or_an_empty_one) {
    TextInterner texts;
    EXPECT_EQ(jsoncolumn::decodeScoredTags(QByteArrayView(GetParam().text), texts), GetParam().expected)
        << GetParam().text;
}

// Keys may come in any order and unknown ones are passed over, but a missing confidence, "High"
// for "high" or a quoted score empties the list. 1e39 is well-formed JSON yet beyond the largest
// float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScoredTagColumn,
    ::testing::Values(
        ScoredTagsCase{"[]", {}},
        ScoredTagsCase{R"([{"confidence":"high","score":0.625,"tag":"button"}])", {button}},
        ScoredTagsCase{R"([{"tag":"button","score":0.625,"confidence":"high","extra":"x","n":1}])", {button}},
        ScoredTagsCase{R"([{"tag":"button","score":0.625,"confidence":"high","flag":true}])", {button}},
        ScoredTagsCase{R"([ { "tag" : "button", "score" : 6.25e-1, "confidence" : "high" } ])", {button}},
        ScoredTagsCase{R"([{"tag":"a\"b","score":1,"confidence":"low"}])",
                       {{QStringLiteral("a\"b"), 1.0f, TagConfidence::low}}},
        ScoredTagsCase{R"([{"tag":"t","score":-0,"confidence":"medium"}])",
                       {{QStringLiteral("t"), 0.0f, TagConfidence::medium}}},
        ScoredTagsCase{R"([{"tag":"button","score":0.625}])", {}},
        ScoredTagsCase{R"([{"tag":"button","score":0.625,"confidence":"High"}])", {}},
        ScoredTagsCase{R"([{"tag":"button","score":"0.625","confidence":"high"}])", {}},
        ScoredTagsCase{R"([{"tag":"button","score":1e39,"confidence":"high"}])", {}},
        ScoredTagsCase{R"([{"tag":"button","score":01,"confidence":"high"}])", {}},
        ScoredTagsCase{R"([{"tag":"button","score":.5,"confidence":"high"}])",
                       {{QStringLiteral("button"), 0.5f, TagConfidence::high}}},
        ScoredTagsCase{R"([{"tag":"a","score":1,"confidence":"low"},{"tag":"b","score":1}])", {}},
        ScoredTagsCase{R"([1])", {}}, ScoredTagsCase{R"({"tag":"a"})", {}}, ScoredTagsCase{"not json", {}}));

TEST(JsonColumn, repeated_texts_share_one_string) {
    TextInterner texts;
    const QStringList first = jsoncolumn::decodeStrings(QByteArrayView(R"(["#FF0000","#00FF00"])"), texts);
    const QStringList second = jsoncolumn::decodeStrings(QByteArrayView(R"(["#00FF00"])"), texts);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 1);
    // Compares the storage, not the characters: equal strings allocated separately would fail
    // here.
    EXPECT_TRUE(first.at(1).isSharedWith(second.at(0)));
}

TEST(JsonColumn, writes_compact_arrays_with_escaped_slashes) {
    EXPECT_EQ(jsoncolumn::encodeStrings({}), QByteArray("[]"));
    EXPECT_EQ(jsoncolumn::encodeStrings({QStringLiteral("a/b"), QStringLiteral("\"q\"")}),
              QByteArray(R"(["a\/b","\"q\""])"));
}
