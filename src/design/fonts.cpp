/*
 * Builds the interface's fonts from one family, chosen once, and from sizes and weights looked up
 * in the shared token store.
 */
#include "design/fonts.h"

#include "design/designtokenstore.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace tarvel::fonts {

QString systemFamily() {
    // Worked out on the first call and kept, so that call needs a running QGuiApplication, and
    // fonts installed later go unnoticed.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::families().contains(inter))
            return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont system(double pixelSize, QFont::Weight weight) {
    QFont font(systemFamily());
    // Qt takes whole pixel sizes above zero: 12.5 becomes 13, and 0.3 rounds to 0 and is raised to
    // 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double tokenNumber(const QString &name, double defaultSize) {
    return DesignTokenStore::shared().number(name, defaultSize);
}

QFont::Weight tokenFontWeight(const QString &name) {
    return DesignTokenStore::shared().fontWeight(name);
}

QFont token(const QString &sizeToken, double defaultSize, const QString &weightToken) {
    return system(tokenNumber(sizeToken, defaultSize), tokenFontWeight(weightToken));
}

void installApplicationFont() {
    QGuiApplication::setFont(system(13));
}

} // namespace tarvel::fonts
