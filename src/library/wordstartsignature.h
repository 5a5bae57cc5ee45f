#pragma once

#include <QStringView>
#include <QtGlobal>

#include <array>

namespace tarvel {

// The words of some texts, kept as a small set of bits: enough to tell that a term cannot occur at the start
// of a word in any of them, without looking. The ranking of a search looks for every term in a dozen texts
// of each asset; at 100,000 assets those look-ups took a few hundred milliseconds a keystroke, while most
// assets hold no word of the query at all. A check answers "may hold" for texts that hold the term (never a
// wrong "cannot"), and now and then for texts that do not, which the look-up then settles.
class WordStartSignature final {
public:
    // Records the words of `text` (lower-cased, as the terms are): the first three code units of each word
    // (a shorter word whole), alone and with the word before it.
    void addWordsOf(QStringView text);

    // What the signature of any text holds in which `term` occurs at the start of a word. Each word of the
    // term starts a word of such a text, right after the word that starts with the term's word before: a
    // word the term goes on after is a whole word of the text, the word that ends the term may be the start
    // of a longer one. Nothing is required of a term with surrogates, whose words the text may join
    // differently.
    static WordStartSignature requiredFor(QStringView term);

    // Whether texts of this signature may hold what `required` asks; false only when they cannot.
    bool mayHold(const WordStartSignature &required) const;

    bool operator==(const WordStartSignature &) const = default;

private:
    void add(quint64 key);

    std::array<quint64, 4> m_bits{};
};

} // namespace tarvel
