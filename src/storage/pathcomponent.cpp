#include "storage/pathcomponent.h"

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
    qsizetype bytes = 0;
    qsizetype characters = 0;
    qsizetype end = 0;
    while (end < text.size() && characters < maxCharacters) {
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1)) : text.at(end).unicode();
        bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes > maxBytes)
            break;
        end += pair ? 2 : 1;
        ++characters;
    }
    return text.left(end);
}

QString fittedFileName(const QString &baseName, const QString &tail) {
    return wholeCharactersWithin(baseName, std::max<qsizetype>(0, maxFileNameBytes - tail.toUtf8().size())) +
           tail;
}

} // namespace tarvel
