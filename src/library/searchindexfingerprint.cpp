#include "library/searchindexfingerprint.h"

#include <cstring>

namespace tarvel {

namespace {

// The high and low halves of the full product, folded: each bit of either factor reaches most bits of the
// result, at one multiplication a word.
quint64 foldedProduct(quint64 first, quint64 second) {
    const unsigned __int128 product = static_cast<unsigned __int128>(first) * second;
    return quint64(product) ^ quint64(product >> 64);
}

constexpr quint64 firstMultiplier = 0xa0761d6478bd642f;
constexpr quint64 secondMultiplier = 0xe7037ed1a0b428db;

} // namespace

void SearchIndexFingerprint::add(quint64 word) {
    m_first = foldedProduct(m_first ^ word, firstMultiplier);
    m_second = foldedProduct(m_second ^ word, secondMultiplier);
}

void SearchIndexFingerprint::add(QStringView text) {
    add(quint64(text.size()));
    const char16_t *units = text.utf16();
    constexpr qsizetype unitsPerWord = sizeof(quint64) / sizeof(char16_t);
    qsizetype index = 0;
    for (; index + unitsPerWord <= text.size(); index += unitsPerWord) {
        quint64 word;
        std::memcpy(&word, units + index, sizeof word);
        add(word);
    }
    if (index < text.size()) {
        quint64 word = 0; // the length taken first tells the padding from code units
        std::memcpy(&word, units + index, size_t(text.size() - index) * sizeof(char16_t));
        add(word);
    }
}

} // namespace tarvel
