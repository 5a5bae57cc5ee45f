/*
 * Makes the icon, name and version labels as children of the widget passed in, which then deletes
 * them; placing them in a layout is left to the caller.
 */
#include "screens/settings/aboutheader.h"

#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

namespace tarvel::aboutheader {

QLabel *makeIcon(const AboutServices &services, int side, QWidget *parent) {
    // The null return comes before any label is made, so callers must test the result before
    // adding it to a layout.
    if (services.applicationIcon.isNull())
        return nullptr;
    auto *icon = new QLabel(parent);
    icon->setFixedSize(side, side);
    icon->setPixmap(services.applicationIcon.pixmap(side, side));
    return icon;
}

QLabel *makeName(const QFont &font, QWidget *parent) {
    return new TokenLabel(QStringLiteral("Tarvel"), font, colors::contentStrong(), parent);
}

QLabel *makeVersion(const AboutServices &services, QWidget *parent) {
    return new TokenLabel(services.versionLine(), smallFont(), colors::contentMuted(), parent);
}

QFont smallFont() {
    return fonts::token(QStringLiteral("font-size.xs"), 12);
}

QFont bodyFont() {
    return fonts::token(QStringLiteral("font-size.s"), 13);
}

} // namespace tarvel::aboutheader
