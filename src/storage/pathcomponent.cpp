#include "storage/pathcomponent.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tarvel {

Result<QString> safePathComponent(const QString &text) {
    QString component = text;
    for (QChar &character : component) {
        if (character == QLatin1Char('/') || character.category() == QChar::Other_Control)
            character = QLatin1Char('-');
    }
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
        return Result<QString>::failure(
            QStringLiteral("\"%1\" cannot be used as a file or folder name").arg(text));
    return component;
}

QString wholeCharactersWithin(const QString &text, qsizetype maxBytes, qsizetype maxCharacters) {
    // A character as the reader sees it: a flag is two code points, a family emoji several joined by
    // zero-width joiners, an accented letter may be a letter and its combining accent. Cut between code
    // points, the name ended in half a flag, a lone member of the family or a letter without its accent.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype bytes = 0;
    qsizetype characters = 0;
    qsizetype end = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0 && characters < maxCharacters;
         next = graphemes.toNextBoundary()) {
        bytes += QStringView(text).sliced(end, next - end).toUtf8().size();
        if (bytes > maxBytes)
            break;
        end = next;
        ++characters;
    }
    return text.left(end);
}

QString fittedFileName(const QString &baseName, const QString &tail) {
    return wholeCharactersWithin(baseName, std::max<qsizetype>(0, maxFileNameBytes - tail.toUtf8().size())) +
           tail;
}

} // namespace tarvel
