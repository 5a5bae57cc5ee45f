/*
 * Checks how observations are filtered into labels, using made-up confidences and no model, and
 * that NoImageClassifier returns no labels.
 */
#include "services/imageclassifier.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using Observation = ImageClassifier::Observation;

TEST(ImageClassifier, labels_keep_the_threshold_inclusive_cap_the_count_and_spell_underscores_as_spaces) {
    // The result follows the input's order, not the confidence: 0.5 comes before 0.9, and 0.4999
    // is dropped.
    EXPECT_EQ(ImageClassifier::labelsOf({{"web_site", 0.5f}, {"text", 0.4999f}, {"user_interface_element", 0.9f}},
                                        0.5f, 10),
              QStringList({"web site", "user interface element"}));

    // All fifteen pass the threshold, so only the cap cuts the list, after label9.
    QList<Observation> fifteen;
    for (int index = 0; index < 15; ++index)
        fifteen.append({QStringLiteral("label%1").arg(index), 0.6f});
    const QStringList labels = ImageClassifier::labelsOf(fifteen, 0.5f, 10);
    ASSERT_EQ(labels.size(), 10);
    EXPECT_EQ(labels.first(), QStringLiteral("label0"));
    EXPECT_EQ(labels.last(), QStringLiteral("label9"));
}

TEST(ImageClassifier, the_application_classifier_names_nothing) {
    NoImageClassifier classifier;
    EXPECT_TRUE(classifier.classify(QImage(8, 8, QImage::Format_RGB32)).isEmpty());
}

} // namespace
} // namespace tarvel::test
