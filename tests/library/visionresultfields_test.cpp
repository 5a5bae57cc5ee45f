/*
 * Checks how the answer of a vision analysis is written into an asset. Each case builds one fixed
 * result that differs only in its confidence word, applies it to an asset that already holds
 * labels and an embedding, and compares the fields afterwards. The table at the end pairs each
 * word with the level and the two scores it must give.
 */
#include "library/visionresultfields.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// Button stands twice in the core list on purpose, so that a merge that drops duplicates would
// change the size and the positions checked below.
VisionAnalysisResult sampleResult(const QString &confidence) {
    VisionAnalysisResult result;
    result.platform = QStringLiteral("iOS");
    result.surface = QStringLiteral("App");
    result.screenType = QStringLiteral("Checkout");
    result.colorScheme = QStringLiteral("Dark");
    result.navPattern = QStringLiteral("Tab Bar");
    result.componentsCore = {QStringLiteral("Button"), QStringLiteral("Card"), QStringLiteral("Button")};
    result.componentsFree = {QStringLiteral("Badge"), QStringLiteral("Map")};
    result.caption = QStringLiteral("A dark checkout");
    result.confidence = confidence;
    result.processingTimeSeconds = 3.5;
    return result;
}

struct ConfidenceCase {
    const char *written;
    TagConfidence confidence;
    float highLevel;
    float uiElement;
};

class ConfidenceScores : public ::testing::TestWithParam<ConfidenceCase> {};

TEST_P(ConfidenceScores, the_confidence_word_gives_both_tag_lists_their_scores) {
    const ConfidenceCase &row = GetParam();
    Asset asset;
    // Filled beforehand so that the last two checks can tell untouched fields from cleared ones.
    asset.aiLabels = QStringLiteral("kept");
    asset.embedding = QByteArray("kept");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    VisionResultFields::apply(asset, sampleResult(QString::fromLatin1(row.written)), QStringLiteral("model-a"), now);

    ASSERT_EQ(asset.highLevelTags.size(), 1);
    EXPECT_EQ(asset.highLevelTags[0], (ScoredTag{QStringLiteral("Checkout"), row.highLevel, row.confidence}));
    // Three core and two free components make five. The assertion ends the test on a wrong size,
    // before the indexes below could run past the list.
    ASSERT_EQ(asset.uiElementTags.size(), 5) << "core then free components, duplicates kept";
    // Index 2 is the second Button, the last core entry; index 4 is the last free one.
    EXPECT_EQ(asset.uiElementTags[2], (ScoredTag{QStringLiteral("Button"), row.uiElement, row.confidence}));
    EXPECT_EQ(asset.uiElementTags[4].tag, QStringLiteral("Map"));
    EXPECT_EQ(asset.aiConfidence, QString::fromLatin1(row.written)) << "kept as written";
    EXPECT_EQ(asset.aiSummary, QStringLiteral("A dark checkout"));
    EXPECT_EQ(asset.aiCaption, QStringLiteral("A dark checkout"));
    EXPECT_EQ(asset.aiModelId, QStringLiteral("model-a"));
    EXPECT_EQ(asset.aiProcessedAt, now);
    EXPECT_EQ(asset.aiProcessingTime, 3.5);
    EXPECT_EQ(asset.aiContentSubtype, std::nullopt);
    EXPECT_EQ(asset.aiLabels, QStringLiteral("kept"));
    EXPECT_EQ(asset.embedding, QByteArray("kept"));
}

INSTANTIATE_TEST_SUITE_P(Words, ConfidenceScores,
                         ::testing::Values(ConfidenceCase{"high", TagConfidence::high, 0.9f, 0.85f},
                                           ConfidenceCase{"HIGH", TagConfidence::high, 0.9f, 0.85f},
                                           ConfidenceCase{"Medium", TagConfidence::medium, 0.7f, 0.65f},
                                           ConfidenceCase{"low", TagConfidence::low, 0.5f, 0.45f},
                                           ConfidenceCase{"very high", TagConfidence::low, 0.5f, 0.45f},
                                           ConfidenceCase{"", TagConfidence::low, 0.5f, 0.45f}),
                         [](const ::testing::TestParamInfo<ConfidenceCase> &info) {
                             // The index names the case because test names must be unique and made
                             // of letters, digits and underscores, which the empty word and "very
                             // high" are not.
                             return std::to_string(info.index);
                         });

} // namespace
} // namespace tarvel::test
