#pragma once

#include <QStringView>

namespace tarvel {

// What a word is made of where a search matches a term at the start of a word: Unicode-wide, so that names
// in any script match at their word starts. One definition for the matching and for what the search index
// records of the words of each asset.

// A letter, combining mark, number or connector such as '_'.
bool isWordCharacter(char32_t character);

// The code point at `position` of `text` (a surrogate pair taken as one), and the one that ends before it.
char32_t codePointAt(QStringView text, qsizetype position);
char32_t codePointBefore(QStringView text, qsizetype position);

} // namespace tarvel
