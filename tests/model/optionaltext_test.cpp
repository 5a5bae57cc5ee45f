/*
 * Checks that OptionalText behaves like std::optional<QString>, alone and as a field of Asset.
 * Four states in textCases drive the suite, each pairing the text that is given with the text that
 * must be held. The tests compare access, equality and hashing, then put one state into the
 * optional text fields of a sample asset and send it through JSON and back. The rule running
 * through them is that absent and empty are different states, while a null QString that is given
 * counts as present and empty.
 */
#include "model/asset.h"
#include "model/optionaltext.h"
#include "support/jsondecode.h"
#include "support/qtprinters.h"
#include "support/sampleasset.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarvel;

namespace tarvel {

// Found by argument-dependent lookup, so failures show the state and the text.
void PrintTo(const OptionalText &text, std::ostream *out) {
    // Dereferences only when a text is held; the absent state has no QString to print.
    if (text)
        PrintTo(*text, out);
    else
        *out << "nullopt";
}

} // namespace tarvel

namespace {

// How a text is given to an optional text, and what it must then hold, as a std::optional<QString> holds it.
struct TextCase {
    const char *name;
    std::optional<QString> given;
    std::optional<QString> held;
};

// The second row is the one where given and held differ: a null QString goes in and a non-null
// empty one must come out. It must therefore behave like the third row and unlike the first.
const TextCase textCases[] = {
    {"absent", std::nullopt, std::nullopt},
    {"present_null_text", QString(), QStringLiteral("")},
    {"present_empty_text", QStringLiteral(""), QStringLiteral("")},
    {"present_text", QStringLiteral("A checkout screen"), QStringLiteral("A checkout screen")},
};

void PrintTo(const TextCase &state, std::ostream *out) {
    *out << state.name;
}

class OptionalTextStates : public ::testing::TestWithParam<TextCase> {};

// Walks a list of pointers to members, so one text reaches every field in
// test::optionalTextFields. The rest of the asset comes from test::sampleAsset(), which has to
// give equal assets on repeated calls for the equality checks below to hold.
Asset withEveryOptionalText(const std::optional<QString> &text) {
    Asset asset = test::sampleAsset();
    for (OptionalText Asset::*field : test::optionalTextFields)
        asset.*field = text;
    return asset;
}

} // namespace

// With no room for a separate flag, the absent state must be expressed within the QString's own
// storage. Adding a data member to OptionalText breaks the build here.
static_assert(sizeof(OptionalText) == sizeof(QString));

TEST_P(OptionalTextStates, holds_what_a_std_optional_holds) {
    const TextCase &state = GetParam();
    OptionalText assigned;
    if (state.given)
        assigned = *state.given;
    else
        assigned = std::nullopt;
    // Runs the same checks on a constructed and on an assigned object, since the two paths could
    // treat a null QString differently.
    for (const OptionalText &text : {OptionalText(state.given), assigned}) {
        EXPECT_EQ(text.has_value(), state.held.has_value());
        EXPECT_EQ(bool(text), state.held.has_value());
        EXPECT_EQ(text.toOptional(), state.held);
        EXPECT_EQ(std::optional<QString>(text), state.held);
        EXPECT_TRUE(text == state.held);
        EXPECT_EQ(text == std::nullopt, !state.held);
        EXPECT_EQ(text.value_or(QStringLiteral("none")), state.held.value_or(QStringLiteral("none")));
        if (state.held) {
            // QString compares null and empty as equal, so the EXPECT_EQ checks could not notice a
            // null text; only isNull() tells them apart.
            EXPECT_FALSE(text->isNull());
            EXPECT_EQ(*text, *state.held);
            EXPECT_EQ(text.value(), *state.held);
            EXPECT_TRUE(text == *state.held);
        } else {
            EXPECT_THROW(text.value(), std::bad_optional_access);
            // Absent must not equal even a null QString, although that is the nearest thing to no
            // text.
            EXPECT_FALSE(text == QString());
        }
    }
    OptionalText reset(state.given);
    reset.reset();
    EXPECT_EQ(reset, OptionalText());
}

// Pairs the parameter with all four states, itself included. The null and the empty case must
// count as the same state, so that pair expects equality and a set of size 1.
TEST_P(OptionalTextStates, equals_and_hashes_alike_only_the_same_state) {
    const TextCase &state = GetParam();
    const OptionalText text(state.given);
    for (const TextCase &other : textCases) {
        SCOPED_TRACE(other.name);
        const OptionalText otherText(other.given);
        const bool same = state.held == other.held;
        EXPECT_EQ(text == otherText, same);
        EXPECT_EQ(text == other.held, same);
        EXPECT_EQ(QSet<OptionalText>({text, otherText}).size(), same ? 1 : 2);
        if (same) {
            // Hashes are compared only for equal states, and with the same seed, because unequal
            // values may legally collide.
            EXPECT_EQ(qHash(text, 7), qHash(otherText, 7));
        }
        const Asset asset = withEveryOptionalText(state.given);
        const Asset otherAsset = withEveryOptionalText(other.given);
        EXPECT_EQ(asset == otherAsset, same);
        EXPECT_EQ(QSet<Asset>({asset, otherAsset}).size(), same ? 1 : 2);
    }
}

TEST_P(OptionalTextStates, asset_reads_back_from_its_json_in_the_same_state) {
    const TextCase &state = GetParam();
    const Asset asset = withEveryOptionalText(state.given);
    const QJsonObject object = asset.toJson();
    // An absent text leaves its key out of the object instead of writing null, while an empty text
    // is written. The sourceTitle check works for both, since toString() on a missing value gives
    // a null QString.
    EXPECT_EQ(object.contains(QStringLiteral("aiCaption")), state.held.has_value());
    EXPECT_EQ(object.value(QStringLiteral("sourceTitle")).toString(), state.held.value_or(QString()));

    // Goes through encoded text, not just the QJsonObject, so that an empty string must survive
    // the writer and the parser as well.
    const Result<QJsonObject> parsed = json::parseObject(json::encodeCompact(object));
    ASSERT_TRUE(parsed);
    const Result<Asset> back = test::decodeJson<Asset>(*parsed);
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, asset);
    // Checks the fields one by one against the expected state, because comparing with the original
    // asset would miss a text that was already wrong before encoding.
    for (OptionalText Asset::*field : test::optionalTextFields)
        EXPECT_EQ((*back).*field, state.held);
}

INSTANTIATE_TEST_SUITE_P(States, OptionalTextStates, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.name); });
