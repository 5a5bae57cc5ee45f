/*
 * Runs a table of texts through isSemanticQuery and compares each answer with the expected one.
 */
#include "browser/content/semanticquery.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(SemanticQuery, which_texts_are_semantic) {
    // Near pairs mark the limits: "tag:red" is not semantic but "Tag:red" is; "hero.png" is not
    // but "report.final" is.
    const struct {
        const char *text;
        bool enabled;
        bool semantic;
    } cases[]{
        {"ab", true, false},
        {"  abc  ", true, true},
        {"hero.png", true, false},
        {"report.final", true, true},
        {"...", true, false},
        {"release 2.1 notes", true, true},
        {"tag:red", true, false},
        {"type:video", true, false},
        {"Tag:red", true, true},
        {"checkout flow", false, false},
        {"", true, false},
    };
    // A mismatch doesn't stop the loop; the streamed text tells which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(isSemanticQuery(QString::fromUtf8(c.text), c.enabled), c.semantic) << c.text;
}

} // namespace
} // namespace tarvel
