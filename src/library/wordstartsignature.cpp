#include "library/wordstartsignature.h"

#include "library/wordcharacters.h"

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

// Words of fewer code units than this are recorded whole, longer ones by their start of this length.
constexpr qsizetype keyLength = 3;

// Calls `word(start, end)` for each word of `text`: each longest run of word characters, in code units.
template <typename Word> void forEachWord(QStringView text, const Word &word) {
    qsizetype start = -1;
    qsizetype position = 0;
    while (position < text.size()) {
        const char32_t character = codePointAt(text, position);
        const qsizetype next = position + (QChar::requiresSurrogates(character) ? 2 : 1);
        if (isWordCharacter(character)) {
            if (start < 0)
                start = position;
        } else if (start >= 0) {
            word(start, position);
            start = -1;
        }
        position = next;
    }
    if (start >= 0)
        word(start, text.size());
}

} // namespace

namespace {

// One word's key: its first keyLength code units, hashed apart from a shorter word taken whole.
quint64 keyOf(QStringView word, bool whole) {
    // FNV-1a over the code units.
    quint64 hash = whole ? 0x9e3779b97f4a7c15ull : 0xcbf29ce484222325ull;
    for (const QChar unit : word.first(std::min(word.size(), keyLength))) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The key of two words that follow each other with no word between them.
quint64 keyOfPair(quint64 first, quint64 second) {
    return (first ^ (second * 0xff51afd7ed558ccdull)) * 0xc4ceb9fe1a85ec53ull;
}

} // namespace

void WordStartSignature::addWordsOf(QStringView text) {
    std::optional<quint64> previous;
    forEachWord(text, [&](qsizetype start, qsizetype end) {
        const quint64 key = keyOf(text.sliced(start, end - start), end - start < keyLength);
        add(key);
        if (previous)
            add(keyOfPair(*previous, key));
        previous = key;
    });
}

WordStartSignature WordStartSignature::requiredFor(QStringView term) {
    WordStartSignature required;
    if (std::any_of(term.cbegin(), term.cend(), [](QChar unit) { return unit.isSurrogate(); }))
        return required;
    // The key of the term's word before, which the word after it follows in the text too.
    std::optional<quint64> previous;
    forEachWord(term, [&](qsizetype start, qsizetype end) {
        const qsizetype length = end - start;
        // A short word that ends the term may start a word of any length: it asks for nothing.
        if (length < keyLength && end == term.size())
            return;
        const quint64 key = keyOf(term.sliced(start, length), length < keyLength);
        required.add(key);
        if (previous)
            required.add(keyOfPair(*previous, key));
        previous = key;
    });
    return required;
}

bool WordStartSignature::mayHold(const WordStartSignature &required) const {
    for (size_t index = 0; index < m_bits.size(); ++index) {
        if ((m_bits[index] & required.m_bits[index]) != required.m_bits[index])
            return false;
    }
    return true;
}

void WordStartSignature::add(quint64 key) {
    const unsigned bit = unsigned((key * 0x9e3779b97f4a7c15ull) >> 56); // 0..255, from the well-mixed high bits
    m_bits[bit / 64] |= quint64(1) << (bit % 64);
}

} // namespace tarvel
