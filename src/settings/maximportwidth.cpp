/*
 * Converts the limit between enumeration, pixels and stored text; the parser's literal must match
 * the number pixelWidth gives for w2048.
 */
#include "settings/maximportwidth.h"

namespace tarvel {

QString rawValue(MaxImportWidth width) {
    return QString::number(pixelWidth(width));
}

MaxImportWidth maxImportWidthFromRawValue(QStringView text) {
    return text == QLatin1String("2048") ? MaxImportWidth::w2048 : MaxImportWidth::w1920;
}

int pixelWidth(MaxImportWidth width) {
    switch (width) {
    case MaxImportWidth::w2048:
        return 2048;
    case MaxImportWidth::w1920:
        break;
    }
    // Also covers a value outside the enumeration.
    return 1920;
}

} // namespace tarvel
