#include "storage/pathcomponent.h"

#include <QFile>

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

QString fittedFileName(QString baseName, const QString &tail) {
    while (!baseName.isEmpty() && QFile::encodeName(baseName + tail).size() > maxFileNameBytes) {
        baseName.chop(1);
        if (!baseName.isEmpty() && baseName.back().isHighSurrogate())
            baseName.chop(1); // the rest of a character outside the first plane
    }
    return baseName + tail;
}

} // namespace tarvel
