#include "library/searchvocabulary.h"
#include "library/wordstartsignature.h"
#include "support/alltexts.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using namespace Qt::StringLiterals;

WordStartSignature signatureOf(const QString &text) {
    WordStartSignature signature;
    signature.addWordsOf(text);
    return signature;
}

// The ranking skips an asset's texts when the signature says a term cannot be there: it must never say so
// of a text that holds the term at a word start. Every term that can occur in a text is a part of it, so
// each part of every short text over word characters, separators and a character outside the Basic
// Multilingual Plane is checked against its text: words of one to three code units, whole and cut, alone
// and in pairs.
TEST(WordStartSignature, a_text_that_holds_a_term_at_a_word_start_never_rules_it_out) {
    const QStringList alphabet = {u"a"_s, u"b"_s, u" "_s, u"-"_s, u"_"_s, u"𝐀"_s};
    qsizetype checked = 0;
    for (const QString &text : allTextsOver(alphabet, 6)) {
        const WordStartSignature signature = signatureOf(text);
        for (qsizetype start = 0; start < text.size(); ++start) {
            for (qsizetype length = 0; start + length <= text.size(); ++length) {
                const QString term = text.mid(start, length);
                if (!SearchVocabulary::matchesAtWordStart(term, text))
                    continue;
                ++checked;
                ASSERT_TRUE(signature.mayHold(WordStartSignature::requiredFor(term)))
                    << '"' << term.toStdString() << "\" in \"" << text.toStdString() << '"';
            }
        }
    }
    EXPECT_GT(checked, 100'000);
}

struct RuledOutCase {
    const char *term;
    const char *text;
};

class RuledOut : public ::testing::TestWithParam<RuledOutCase> {};

// What makes the ranking fast: the common ways a text lacks a term are told without reading the text.
TEST_P(RuledOut, a_text_without_the_words_of_a_term_rules_it_out) {
    EXPECT_FALSE(signatureOf(QString::fromUtf8(GetParam().text))
                     .mayHold(WordStartSignature::requiredFor(QString::fromUtf8(GetParam().term))));
}

INSTANTIATE_TEST_SUITE_P(
    Terms, RuledOut,
    ::testing::Values(RuledOutCase{"login", "a dark settings screen"},
                      RuledOutCase{"dark sign in button", "welcome back sign in forgot password"},
                      RuledOutCase{"in button", "sign in; forgot button"},
                      RuledOutCase{"dark mode", "mode dark"}, RuledOutCase{"ui kit", "ui toolkit"}),
    [](const ::testing::TestParamInfo<RuledOutCase> &info) { return std::to_string(info.index); });

} // namespace
} // namespace tarvel::test
