#include "storage/pathcomponent.h"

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

} // namespace tarvel
