#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace tarvel::test {

// Whether `start` begins `text` and ends between two characters as a reader counts them: never inside a
// flag, an emoji sequence joined by zero-width joiners, or a letter and its combining accents.
inline bool isWholeCharacterStart(const QString &text, const QString &start) {
    if (!text.startsWith(start))
        return false;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(start.size());
    return characters.isAtBoundary();
}

} // namespace tarvel::test
