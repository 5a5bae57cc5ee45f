#include "browser/grid/gridsymbols.h"

#include "design/iconlibrary.h"

namespace tarvel {
namespace {

// Symbols the grid asks for under a name the icon set draws under another.
QString glyphName(const QString &symbol) {
    if (symbol == QStringLiteral("doc"))
        return QStringLiteral("doc.richtext");
    return symbol;
}

} // namespace

QPixmap gridSymbol(const QString &name, int size, const QColor &tint, double scale) {
    const IconLibrary &icons = IconLibrary::shared();
    const std::optional<Icon> icon = icons.templateIcon(glyphName(name));
    if (!icon)
        return {};
    return icons.pixmap(*icon, size, scale, tint);
}

} // namespace tarvel
