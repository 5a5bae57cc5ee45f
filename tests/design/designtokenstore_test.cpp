/*
 * Writes small JSON token files, builds a DesignTokenStore on their folder and checks what each
 * lookup returns. Colours and font weights are driven by tables of cases, with helpers that
 * assemble the JSON text, while single tests cover precedence, numbers and reference parsing.
 * Light and dark colours sit in separate tables that share the shades, and numbers and spacing
 * come from files of their own. The last test uses the shared store with the compiled-in tokens
 * instead.
 */
#include "design/designtokenstore.h"

#include "tokenfiles.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvel;
using tarvel::test::TokenFiles;

namespace {

// One colour lookup. The keys of files are the names of the token files, such as "light" or
// "shades", and the values are their JSON text; a name left out has no content for that case. The
// expected alpha counts only when a colour is expected.
struct ColorCase {
    const char *label;
    QMap<QString, QString> files;
    bool isDark;
    const char *name;
    std::optional<QRgb> expected; // none: no colour, the caller's fallback
    double expectedAlpha = 1.0;
};

// GoogleTest finds this through the argument's namespace and uses it to print the parameter, so it
// has to stay beside ColorCase. Without it a case would be printed as raw bytes.
void PrintTo(const ColorCase &c, std::ostream *out) {
    *out << c.label;
}

// Builds one colour token. The alpha text is pasted in without quotes, so "1.5" becomes a JSON
// number, while a case that wants a string there passes the quotes itself. The two closing braces
// end the value and then the token.
QString color(const char *hex, const char *alpha = nullptr) {
    QString value = QStringLiteral(R"({"$type": "color", "$value": {"hex": "%1")").arg(QLatin1String(hex));
    if (alpha)
        value += QStringLiteral(R"(, "alpha": %1)").arg(QLatin1String(alpha));
    return value + QStringLiteral("}}");
}

// The reference is used exactly as given, braces and spaces included, so the same helper also
// makes values that must not count as an alias.
QString alias(const char *reference) {
    return QStringLiteral(R"({"$type": "color", "$value": "%1"})").arg(QLatin1String(reference));
}

// Puts a token where the name "surface.page" finds it: the path through the nested objects, joined
// by dots, is the token's name.
QString surface(const QString &pageToken) {
    return QStringLiteral(R"({"surface": {"page": %1}})").arg(pageToken);
}

// A shades file with a single entry, "gray.800", for the cases whose alias needs a target.
const QString shadeGray = QStringLiteral(R"({"gray": {"800": )") + color("#222222") + QStringLiteral("}}");

// Adds nothing to the fixture; it gives the parameterised tests their name and parameter type.
class TokenColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(TokenColors, resolves_as_the_files_say) {
    const ColorCase &c = GetParam();
    // Named and declared before the store, so the files are still there while the store reads
    // them.
    const TokenFiles files(c.files);
    const DesignTokenStore store(files.path());
    const std::optional<QColor> found = store.color(c.isDark, QString::fromLatin1(c.name));
    if (!c.expected) {
        // The message is evaluated only when the check fails, which is when found holds a colour,
        // so the dereference in it has a value to work on.
        EXPECT_FALSE(found.has_value()) << found->name().toStdString();
        return;
    }
    ASSERT_TRUE(found.has_value());
    // QColor::rgb() carries 0xFF in its top byte, so 0xFF102030 is masked to 0x102030 before the
    // comparison. Alpha is compared on its own below.
    EXPECT_EQ(found->rgb() & 0xFFFFFF, *c.expected);
    // QColor keeps alpha as an integer, so a small tolerance absorbs the rounding.
    EXPECT_NEAR(found->alphaF(), c.expectedAlpha, 0.01);
}

// Alpha is brought into range: 1.5 gives 1, -0.2 gives 0 and text gives 1. A hex value needs six
// digits, with or without the hash, and surrounding blanks are dropped; the doubled backslash
// leaves an escape that the JSON parser turns into a newline. Aliases are followed to the end of a
// chain, so a to b to c gives c's colour, while a cycle gives none. An alias replaces a shade of
// the same name, except when it names itself and the shade stays.
INSTANTIATE_TEST_SUITE_P(
    DesignTokenStore, TokenColors,
    ::testing::Values(
        ColorCase{"no_files_at_all", {}, false, "surface.page", std::nullopt},
        ColorCase{"hex_without_alpha_is_opaque",
                  {{"light", surface(color("#102030"))}},
                  false,
                  "surface.page",
                  0x102030},
        ColorCase{"alpha_above_one_is_clamped",
                  {{"light", surface(color("#102030", "1.5"))}},
                  false,
                  "surface.page",
                  0x102030,
                  1.0},
        ColorCase{"negative_alpha_is_zero",
                  {{"light", surface(color("#102030", "-0.2"))}},
                  false,
                  "surface.page",
                  0x102030,
                  0.0},
        ColorCase{"alpha_that_is_not_a_number_is_one",
                  {{"light", surface(color("#102030", "\"half\""))}},
                  false,
                  "surface.page",
                  0x102030,
                  1.0},
        ColorCase{"hex_without_hash", {{"light", surface(color("A0B0C0"))}}, false, "surface.page", 0xA0B0C0},
        ColorCase{"hex_with_spaces_and_newline",
                  {{"light", surface(color("  #A0B0C0\\n"))}},
                  false,
                  "surface.page",
                  0xA0B0C0},
        ColorCase{"three_digit_hex_is_refused",
                  {{"light", surface(color("#ABC"))}},
                  false,
                  "surface.page",
                  std::nullopt},
        ColorCase{"eight_digit_hex_is_refused",
                  {{"light", surface(color("#AABBCCDD"))}},
                  false,
                  "surface.page",
                  std::nullopt},
        ColorCase{"value_without_hex_is_no_token",
                  {{"light", surface(R"({"$type": "color", "$value": {"alpha": 1}})")}},
                  false,
                  "surface.page",
                  std::nullopt},
        ColorCase{"light_token_is_not_in_dark_table",
                  {{"light", surface(color("#102030"))}},
                  true,
                  "surface.page",
                  std::nullopt},
        ColorCase{"shade_is_in_both_tables", {{"shades", shadeGray}}, true, "gray.800", 0x222222},
        ColorCase{"dark_alias_with_spaces_in_braces_names_a_shade",
                  {{"shades", shadeGray},
                   {"dark", QStringLiteral(R"({"surface": {"overlay": )") + alias(" {  gray.800 } ") + "}}"}},
                  true,
                  "surface.overlay",
                  0x222222},
        ColorCase{"dark_alias_leaves_light_table_alone",
                  {{"shades", shadeGray},
                   {"dark", QStringLiteral(R"({"surface": {"overlay": )") + alias("{gray.800}") + "}}"}},
                  false,
                  "surface.overlay",
                  std::nullopt},
        ColorCase{"alias_chain_resolves_to_its_end",
                  {{"light", QStringLiteral(R"({"a": )") + alias("{b}") + R"(, "b": )" + alias("{c}") +
                                 R"(, "c": )" + color("#010203") + "}"}},
                  false,
                  "a",
                  0x010203},
        ColorCase{"alias_cycle_resolves_neither",
                  {{"light", QStringLiteral(R"({"a": )") + alias("{b}") + R"(, "b": )" + alias("{a}") + "}"}},
                  false,
                  "a",
                  std::nullopt},
        ColorCase{"alias_of_itself_keeps_the_shade",
                  {{"shades", QStringLiteral(R"({"x": )") + color("#0000FF") + "}"},
                   {"light", QStringLiteral(R"({"x": )") + alias("{x}") + "}"}},
                  false,
                  "x",
                  0x0000FF},
        ColorCase{"alias_named_like_a_shade_replaces_it",
                  {{"shades", QStringLiteral(R"({"s": )") + color("#00FF00") + R"(, "other": )" +
                                  color("#0000FF") + "}"},
                   {"light", QStringLiteral(R"({"s": )") + alias("{other}") + "}"}},
                  false,
                  "s",
                  0x0000FF},
        ColorCase{"empty_braces_are_no_alias",
                  {{"light", QStringLiteral(R"({"a": )") + alias("{   }") + "}"}},
                  false,
                  "a",
                  std::nullopt},
        ColorCase{"plain_string_is_no_alias",
                  {{"light", QStringLiteral(R"({"a": )") + alias("gray.800") + "}"}},
                  false,
                  "a",
                  std::nullopt},
        ColorCase{
            "colour_type_without_value_is_a_group",
            {{"light", QStringLiteral(R"({"g": {"$type": "color", "child": )") + color("#0A0B0C") + "}}"}},
            false,
            "g.child",
            0x0A0B0C},
        ColorCase{"dollar_members_are_never_walked",
                  {{"light", QStringLiteral(R"({"$meta": {"x": )") + color("#0A0B0C") + "}}"}},
                  false,
                  "$meta.x",
                  std::nullopt},
        ColorCase{"names_are_case_sensitive",
                  {{"light", surface(color("#102030"))}},
                  false,
                  "Surface.Page",
                  std::nullopt},
        ColorCase{"malformed_file_gives_no_tokens",
                  {{"light", QStringLiteral(R"({"surface": )")}},
                  false,
                  "surface.page",
                  std::nullopt}));

TEST(DesignTokenStore, direct_colour_of_the_same_file_wins_over_an_alias_it_also_defines) {
    // An alias and a colour under one name can only come from two spellings of the walk: a group
    // "a" holding "b" and a top-level member "a.b".
    const TokenFiles files({{"light", QStringLiteral(R"({"a": {"b": )") + color("#111111") + R"(}, "a.b": )" +
                                          alias("{c}") + R"(, "c": )" + color("#333333") + "}"}});
    const DesignTokenStore store(files.path());
    // Both spellings end up as the name "a.b". The direct colour must win; had the alias won, the
    // result would be c's 0x333333.
    EXPECT_EQ(store.color(false, QStringLiteral("a.b"))->rgb() & 0xFFFFFF, 0x111111u);
}

// The same kind of token is placed in two files to tell the lookups apart. "font-size.s" stands in
// "values" with 99, so number() does not see it and returns the fallback 13, while spacing() finds
// 8 in that file.
TEST(DesignTokenStore, numbers_come_from_typography_only) {
    const TokenFiles files({{"typography", R"({"font-size": {"xs": {"$type": "number", "$value": 11.5}}})"},
                            {"values", R"({"font-size": {"s": {"$type": "number", "$value": 99}},
                                           "space": {"m": {"$type": "number", "$value": 8}}})"}});
    const DesignTokenStore store(files.path());
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("font-size.xs"), 12), 11.5);
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("font-size.s"), 13), 13);
    EXPECT_DOUBLE_EQ(store.spacing(QStringLiteral("space.m"), 0), 8);
}

// In the typography file an object with both a type and a value ends the walk even when its type
// is not wanted, so the 5 inside "odd" stays unreachable and the fallback -1 comes back.
TEST(DesignTokenStore, typography_leaf_of_another_type_is_skipped_and_not_walked) {
    const TokenFiles files(
        {{"typography", R"({"odd": {"$type": "boolean", "$value": true,
                                    "inner": {"$type": "number", "$value": 5}},
                            "size": {"$type": "number", "$value": "14"}})"},
         {"values",
          R"({"group": {"$type": "string", "$value": "x", "inner": {"$type": "number", "$value": 5}}})"}});
    const DesignTokenStore store(files.path());
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("odd.inner"), -1), -1);
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("size"), -1), -1); // a number written as text
    // In "values" an object of another type is a group.
    EXPECT_DOUBLE_EQ(store.spacing(QStringLiteral("group.inner"), -1), 5);
}

// One font weight lookup: the token's name, the text stored under it and the weight that must come
// out.
struct WeightCase {
    const char *name;
    const char *stored; // none: not in the file
    QFont::Weight expected;
};

// Carries the parameter type, as TokenColors does for colours.
class FontWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(FontWeights, map_names_and_numbers) {
    const WeightCase &c = GetParam();
    QMap<QString, QString> content;
    // A null text leaves the map empty, so the store has no typography content and must answer
    // from its defaults.
    if (c.stored) {
        // The weight is stored as a string token even when it is a number such as 700, so the
        // store has to parse digits out of text.
        content.insert(QStringLiteral("typography"),
                       QStringLiteral(R"({"%1": {"$type": "string", "$value": "%2"}})")
                           .arg(QLatin1String(c.name), QLatin1String(c.stored)));
    }
    const TokenFiles files(content);
    EXPECT_EQ(DesignTokenStore(files.path()).fontWeight(QString::fromLatin1(c.name)), c.expected);
}

// Names are matched without regard to case or surrounding blanks, so "  SemiBold " gives DemiBold.
// Of the two numbers, 700 gives Bold and 300 gives Normal, not Light. An unknown word or a missing
// token under "font-weight.default" gives Normal. For "font-weight.medium" the stored "bold" does
// not count and Medium is returned, and "font-weight.semibold" gives DemiBold with nothing stored.
INSTANTIATE_TEST_SUITE_P(DesignTokenStore, FontWeights,
                         ::testing::Values(WeightCase{"font-weight.default", "  SemiBold ", QFont::DemiBold},
                                           WeightCase{"font-weight.default", "300", QFont::Normal},
                                           WeightCase{"font-weight.default", "700", QFont::Bold},
                                           WeightCase{"font-weight.default", "ultralight", QFont::ExtraLight},
                                           WeightCase{"font-weight.default", "heavy", QFont::ExtraBold},
                                           WeightCase{"font-weight.default", "black", QFont::Black},
                                           WeightCase{"font-weight.default", "wobbly", QFont::Normal},
                                           WeightCase{"font-weight.default", nullptr, QFont::Normal},
                                           WeightCase{"font-weight.medium", "bold", QFont::Medium},
                                           WeightCase{"font-weight.semibold", nullptr, QFont::DemiBold}));

// A reference is text in a pair of braces, with blanks allowed outside and inside them; the result
// is the trimmed name. Empty or blank braces, a missing closing brace or no braces at all give no
// value, which the checks read as false.
TEST(DesignTokenStore, parse_token_reference) {
    EXPECT_EQ(parseTokenReference(QStringLiteral(" {a.b} \n")), QStringLiteral("a.b"));
    EXPECT_EQ(parseTokenReference(QStringLiteral("{ a }")), QStringLiteral("a"));
    EXPECT_FALSE(parseTokenReference(QStringLiteral("{}")));
    EXPECT_FALSE(parseTokenReference(QStringLiteral("{ \n }")));
    EXPECT_FALSE(parseTokenReference(QStringLiteral("a.b")));
    EXPECT_FALSE(parseTokenReference(QStringLiteral("{a.b")));
}

TEST(DesignTokenStore, compiled_in_tokens_load_from_the_resource_library) {
    const DesignTokenStore &store = DesignTokenStore::shared();
    EXPECT_TRUE(store.color(false, QStringLiteral("content.strong")).has_value());
    EXPECT_TRUE(store.color(true, QStringLiteral("content.strong")).has_value());
    // The fallback is 0, so the 13 can only have come from the loaded tokens.
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("font-size.s"), 0), 13);
}

} // namespace
