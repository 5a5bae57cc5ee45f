/*
 * Checks the defaults of LibrarySettings and its JSON form. A default-constructed object sets the
 * baseline, and a round trip encodes settings to compact text and reads them back through
 * LibrarySettings::fromJson. Two parameterised suites then feed hand-written JSON through
 * decodeSettings: one expects absent, null or unknown members to leave a usable result, the other
 * expects a value of the wrong kind to refuse the whole text. The tests share no mutable state, so
 * their order does not matter.
 */
#include "model/librarysettings.h"
#include "platform/json.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// QByteArray(text) copies up to the terminating zero, so the cases can be plain literals. Broken
// JSON and bad members both come back as a failed Result, never as half-filled settings.
Result<LibrarySettings> decodeSettings(const char *text) {
    return json::decodeObject<LibrarySettings>(QByteArray(text), &LibrarySettings::fromJson);
}

TEST(LibrarySettings, starts_with_the_defaults_of_a_new_library) {
    const LibrarySettings settings;
    EXPECT_EQ(settings.thumbnailSize, 200);
    EXPECT_FALSE(settings.showHiddenFiles);
    EXPECT_TRUE(settings.autoGenerateThumbnails);
    EXPECT_EQ(settings.thumbnailQuality, ThumbnailQuality::high);
    EXPECT_TRUE(settings.enableAITagging);
    EXPECT_TRUE(settings.autoProcessOnImport);
    EXPECT_FALSE(settings.autoProcessUntaggedOnLibraryOpen);
    EXPECT_EQ(settings.preferredVisionModel, QStringLiteral("qwen3-vl-4b-q4"));
    EXPECT_TRUE(settings.enableSemanticSearch);
    EXPECT_EQ(settings.preferredCLIPModel, QStringLiteral("S2"));
    EXPECT_TRUE(settings.enableSimilarImages);
    EXPECT_FALSE(settings.autoOptimizeOnImport);
    // Comparing doubles exactly works here because the same decimal literal always rounds to the
    // same double.
    EXPECT_EQ(settings.optimizationQuality, 0.85);
}

TEST(LibrarySettingsJson, writes_all_thirteen_members_and_reads_them_back) {
    const QJsonObject defaults = LibrarySettings().toJson();
    // The count ties toJson() to this test. A new setting needs a new number here, a changed value
    // below and a null in the every_member_null case.
    EXPECT_EQ(defaults.size(), 13);
    EXPECT_EQ(defaults.value("thumbnailQuality").toString(), QStringLiteral("high"));

    // All thirteen members get a value other than their default. One left at its default would
    // pass the round trip even if fromJson ignored it, because an absent member decodes to the
    // default too.
    LibrarySettings changed;
    changed.thumbnailSize = 320;
    changed.showHiddenFiles = true;
    changed.autoGenerateThumbnails = false;
    changed.thumbnailQuality = ThumbnailQuality::low;
    changed.enableAITagging = false;
    changed.autoProcessOnImport = false;
    changed.autoProcessUntaggedOnLibraryOpen = true;
    changed.preferredVisionModel = QStringLiteral("models/vision-2b");
    changed.enableSemanticSearch = false;
    changed.preferredCLIPModel = QStringLiteral("B16");
    changed.enableSimilarImages = false;
    changed.autoOptimizeOnImport = true;
    changed.optimizationQuality = 0.5;

    for (const LibrarySettings &settings : {LibrarySettings(), changed}) {
        const QByteArray text = json::encodeCompact(settings.toJson());
        const Result<LibrarySettings> decoded =
            json::decodeObject<LibrarySettings>(text, &LibrarySettings::fromJson);
        // ASSERT leaves the test on failure, so the dereference below is reached only with a
        // decoded value.
        ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, settings) << text.toStdString();
    }
}

struct PartialCase {
    const char *name;
    const char *json;
    LibrarySettings expected;
};

// Starts from the defaults, so the expected object differs from a new library in this one member.
LibrarySettings withQuality(ThumbnailQuality quality) {
    LibrarySettings settings;
    settings.thumbnailQuality = quality;
    return settings;
}

LibrarySettings withOptimizationQuality(double quality) {
    LibrarySettings settings;
    settings.optimizationQuality = quality;
    return settings;
}

class LibrarySettingsPartial : public ::testing::TestWithParam<PartialCase> {};

// Compares the whole object, so a member that was absent from the text but did not get its default
// also fails the case.
TEST_P(LibrarySettingsPartial, absent_and_null_members_take_their_defaults) {
    const Result<LibrarySettings> decoded = decodeSettings(GetParam().json);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, GetParam().expected);
}

// The generator at the end turns the name field into the test name, so names must be unique and
// use only letters, digits and underscores. The integral case shows that the JSON number 1 is
// accepted for a double and becomes 1.0. In unknown_members the two foreign keys are ignored while
// "medium" is still taken.
INSTANTIATE_TEST_SUITE_P(
    Files, LibrarySettingsPartial,
    ::testing::Values(
        PartialCase{"empty_object", "{}", LibrarySettings()},
        PartialCase{"every_member_null",
                    R"({"thumbnailSize":null,"showHiddenFiles":null,"autoGenerateThumbnails":null,
                        "thumbnailQuality":null,"enableAITagging":null,"autoProcessOnImport":null,
                        "autoProcessUntaggedOnLibraryOpen":null,"preferredVisionModel":null,
                        "enableSemanticSearch":null,"preferredCLIPModel":null,"enableSimilarImages":null,
                        "autoOptimizeOnImport":null,"optimizationQuality":null})",
                    LibrarySettings()},
        PartialCase{"only_quality", R"({"thumbnailQuality":"ultra"})", withQuality(ThumbnailQuality::ultra)},
        PartialCase{"integral_optimization_quality", R"({"optimizationQuality":1})",
                    withOptimizationQuality(1.0)},
        PartialCase{"unknown_members", R"({"emoji":"x","gridColumns":4,"thumbnailQuality":"medium"})",
                    withQuality(ThumbnailQuality::medium)}),
    [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *json;
    // Text that the error message must contain, so a failure for some other reason does not pass.
    const char *key;
};

class LibrarySettingsRejects : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LibrarySettingsRejects, a_member_of_the_wrong_type_fails_the_whole_file_naming_the_key) {
    const Result<LibrarySettings> decoded = decodeSettings(GetParam().json);
    ASSERT_FALSE(decoded.ok()) << GetParam().json;
    EXPECT_TRUE(decoded.error().contains(QLatin1String(GetParam().key))) << decoded.error().toStdString();
}

// "Ultra" differs from the accepted "ultra" only in case, 7.5 is not a whole number, and 1 does
// not stand in for true. The second case pairs a bad quality with a valid size of 300: the good
// member does not rescue the text.
INSTANTIATE_TEST_SUITE_P(
    Files, LibrarySettingsRejects,
    ::testing::Values(FailureCase{R"({"thumbnailQuality":"Ultra"})", "thumbnailQuality"},
                      FailureCase{R"({"thumbnailQuality":"best","thumbnailSize":300})", "thumbnailQuality"},
                      FailureCase{R"({"thumbnailSize":"200"})", "thumbnailSize"},
                      FailureCase{R"({"thumbnailSize":7.5})", "thumbnailSize"},
                      FailureCase{R"({"showHiddenFiles":"true"})", "showHiddenFiles"},
                      FailureCase{R"({"enableAITagging":1})", "enableAITagging"},
                      FailureCase{R"({"preferredCLIPModel":5})", "preferredCLIPModel"},
                      FailureCase{R"({"optimizationQuality":"0.85"})", "optimizationQuality"}));

// "[]" is valid JSON with the wrong top level, while the second text stops after the colon and
// does not parse at all. Both must end as a failed Result.
TEST(LibrarySettingsJson, rejects_a_file_that_is_no_object) {
    EXPECT_FALSE(decodeSettings("[]").ok());
    EXPECT_FALSE(decodeSettings("{\"thumbnailSize\":").ok());
}

} // namespace
