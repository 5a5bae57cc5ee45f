/*
 * Checks the two static functions that prepare an asset for embedding: text() builds the string to
 * embed from an asset's values, bytes() turns a vector of floats into its stored form. One asset
 * is filled step by step, so each expected string also shows what the values added since then
 * change.
 */
#include "library/assetembedding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvel::test {
namespace {

TEST(AssetEmbedding, the_text_joins_the_analysis_values_that_are_not_empty_in_a_fixed_order) {
    Asset asset;
    EXPECT_EQ(AssetEmbedding::text(asset), QString()) << "nothing to embed";

    asset.aiComponentsFree = {QStringLiteral("Badge"), QStringLiteral("Map")};
    EXPECT_EQ(AssetEmbedding::text(asset), QStringLiteral("Badge, Map"));

    asset.aiCaption = QStringLiteral("C");
    asset.notes = QString();
    asset.aiScreenType = QStringLiteral("S");
    asset.aiPlatform = QStringLiteral("P");
    asset.aiSurface = QString(); // present but empty: left out
    // Values set to "never" must not reach the text even when filled: navigation pattern, summary,
    // labels, recognised text and name.
    asset.aiNavPattern = QStringLiteral("never");
    asset.aiSummary = asset.aiLabels = asset.ocrText = QStringLiteral("never");
    asset.name = QStringLiteral("never");
    asset.aiComponentsCore = {QStringLiteral("A"), QStringLiteral("B")};
    asset.aiComponentsFree.clear();
    EXPECT_EQ(AssetEmbedding::text(asset), QStringLiteral("C. S. P. A, B"));

    asset.notes = QStringLiteral("N");
    asset.aiContentSubtype = QStringLiteral("T");
    asset.aiSurface = QStringLiteral("U");
    asset.aiColorScheme = QStringLiteral("K");
    asset.aiComponentsFree = {QStringLiteral("F")};
    // With every slot filled the full order shows: values are joined by ". ", the names within one
    // component list by ", ".
    EXPECT_EQ(AssetEmbedding::text(asset), QStringLiteral("C. N. S. T. P. U. K. A, B. F"));
}

TEST(AssetEmbedding, a_vector_is_stored_as_little_endian_floats_without_a_header) {
    const QByteArray bytes = AssetEmbedding::bytes({1.0f, -2.5f});
    ASSERT_EQ(bytes.size(), 8);
    // 1.0f is 0x3F800000, stored lowest byte first as 00 00 80 3f; -2.5f is 0xC0200000, stored as
    // 00 00 20 c0.
    EXPECT_EQ(bytes, QByteArray::fromHex("0000803f000020c0"));
}

} // namespace
} // namespace tarvel::test
