/*
 * Checks the size texts of the model cards and the fraction they are computed from. The total
 * decides the unit of the amount: below 1 GB it is whole megabytes, from 1 GB on gigabytes with
 * two decimals. Progress outside 0 to 1 is held to that range, so an amount is neither negative
 * nor above its total.
 */
#include "screens/settings/modelcardtexts.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct VisionCase {
    double sizeGB;
    double progress;
    const char *amount;
    const char *total;
};

class VisionModelSizeTextTest : public ::testing::TestWithParam<VisionCase> {};

TEST_P(VisionModelSizeTextTest, shows_the_amount_before_the_total) {
    const VisionCase &row = GetParam();
    EXPECT_EQ(visionModelAmountText(row.sizeGB, row.progress), QString::fromUtf8(row.amount));
    EXPECT_EQ(visionModelTotalText(row.sizeGB), QString::fromUtf8(row.total));
}

// With 0.5 GB at 0.25 the amount is 0.5 × 1024 × 0.25 = 128 MB, though the total stays in GB. With
// 1.0 GB the amount is 0.25 GB, since the unit follows the total and not the amount.
INSTANTIATE_TEST_SUITE_P(Sizes, VisionModelSizeTextTest,
                         ::testing::Values(VisionCase{1.9, 0.5, "0.95 GB", "1.9 GB"},
                                           VisionCase{1.0, 0.25, "0.25 GB", "1.0 GB"},
                                           VisionCase{0.5, 0.25, "128 MB", "0.5 GB"},
                                           VisionCase{0.5, -0.3, "0 MB", "0.5 GB"},
                                           VisionCase{3.3, -1, "0.00 GB", "3.3 GB"},
                                           VisionCase{3.3, 1.7, "3.30 GB", "3.3 GB"}));

struct EmbeddingCase {
    int sizeMB;
    double progress;
    const char *amount;
    const char *total;
};

class EmbeddingModelSizeTextTest : public ::testing::TestWithParam<EmbeddingCase> {};

TEST_P(EmbeddingModelSizeTextTest, shows_the_amount_before_the_total) {
    const EmbeddingCase &row = GetParam();
    EXPECT_EQ(embeddingModelAmountText(row.sizeMB, row.progress), QString::fromUtf8(row.amount));
    EXPECT_EQ(embeddingModelTotalText(row.sizeMB), QString::fromUtf8(row.total));
}

// 1023 and 1024 lie on either side of the change of unit, which here applies to the total as well:
// 1024 MB reads "1.0 GB".
INSTANTIATE_TEST_SUITE_P(Sizes, EmbeddingModelSizeTextTest,
                         ::testing::Values(EmbeddingCase{303, 0.5, "152 MB", "303 MB"},
                                           EmbeddingCase{1023, 1, "1023 MB", "1023 MB"},
                                           EmbeddingCase{1024, 0.5, "0.50 GB", "1.0 GB"},
                                           EmbeddingCase{303, -2, "0 MB", "303 MB"},
                                           EmbeddingCase{2048, 3, "2.00 GB", "2.0 GB"}));

// 50 of 200 gives 0.25, which a double holds exactly, so plain equality works. A total of 0 or -1
// must give 0 and not a division by zero or a negative fraction.
TEST(DownloadFractionTest, an_unknown_total_counts_as_nothing_downloaded) {
    EXPECT_EQ(downloadFraction({QStringLiteral("m"), 50, 200, {}}), 0.25);
    EXPECT_EQ(downloadFraction({QStringLiteral("m"), 50, 0, {}}), 0);
    EXPECT_EQ(downloadFraction({QStringLiteral("m"), 50, -1, {}}), 0);
}

} // namespace
