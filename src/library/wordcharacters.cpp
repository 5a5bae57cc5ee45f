/*
 * Classifies code points as part of a word or not, and reads them from UTF-16 text forwards or
 * backwards.
 */
#include "library/wordcharacters.h"

#include <QChar>

namespace tarvel {

bool isWordCharacter(char32_t character) {
    return QChar::isLetterOrNumber(character) || QChar::isMark(character) ||
           QChar::category(character) == QChar::Punctuation_Connector;
}

// `position` must be below the text's size. Half a pair on its own is returned as it is.
char32_t codePointAt(QStringView text, qsizetype position) {
    const QChar unit = text[position];
    if (unit.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[position + 1]);
    return unit.unicode();
}

// `position` must be at least 1; the text's size is allowed.
char32_t codePointBefore(QStringView text, qsizetype position) {
    const QChar unit = text[position - 1];
    if (unit.isLowSurrogate() && position >= 2 && text[position - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 2], unit);
    return unit.unicode();
}

} // namespace tarvel
