#include "design/designsystem.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "platform/fontconfigurationpreload.h"

namespace tarvel {

void installDesignSystem(AppSettings &settings, FontConfigurationPreload &fontConfiguration) {
    Appearance &appearance = Appearance::shared();
    appearance.follow(settings);
    appearance.watchDesktop();
    fontConfiguration.wait();
    fonts::installApplicationFont();
}

} // namespace tarvel
