/*
 * Sets up the shared appearance, the application font and the window icon at start-up, waiting for
 * the font configuration just before the first font is installed.
 */
#include "design/designsystem.h"

#include "design/appearance.h"
#include "design/designresources.h"
#include "design/fonts.h"
#include "platform/fontconfigurationpreload.h"

#include <QGuiApplication>
#include <QIcon>

namespace tarvel {

void installDesignSystem(AppSettings &settings, FontConfigurationPreload &fontConfiguration) {
    Appearance &appearance = Appearance::shared();
    appearance.follow(settings);
    appearance.watchDesktop();
    fontConfiguration.wait();
    fonts::installApplicationFont();
    installApplicationIcon();
}

void installApplicationIcon() {
    // The icon's path points into the compiled-in resources, so they must be registered before it
    // is used.
    ensureDesignResources();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/tarvel.svg")));
}

} // namespace tarvel
