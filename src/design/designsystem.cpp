#include "design/designsystem.h"

#include "design/appearance.h"
#include "design/fonts.h"

namespace tarvel {

void installDesignSystem(AppSettings &settings) {
    fonts::installApplicationFont();
    Appearance &appearance = Appearance::shared();
    appearance.follow(settings);
    appearance.watchDesktop();
}

} // namespace tarvel
