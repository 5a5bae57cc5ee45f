#pragma once

#include <QFont>
#include <QString>

// The interface's typeface: Inter (found through fontconfig), else the desktop's UI font. Sizes are
// in pixels at 1x, the unit of every metric of the design system.
namespace tarvel::fonts {

// "Inter" when installed, else the family of the desktop's UI font.
QString systemFamily();

// The system font at `pixelSize` and `weight`.
QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);

// A size token of the typography file ("font-size.s"), else `defaultSize`.
double tokenNumber(const QString &name, double defaultSize);
// A weight token ("font-weight.default", "font-weight.medium", …).
QFont::Weight tokenFontWeight(const QString &name);
// The system font at a size token and a weight token.
QFont token(const QString &sizeToken, double defaultSize,
            const QString &weightToken = QStringLiteral("font-weight.default"));

// Makes the system font at 13 px the application's default font.
void installApplicationFont();

} // namespace tarvel::fonts
