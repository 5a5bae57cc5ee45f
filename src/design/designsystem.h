#pragma once

namespace tarvel {

class AppSettings;
class FontConfigurationPreload;

// Connects the design system to the running application, once, from the composition root after the
// QApplication and its style exist: the shared Appearance follows the appearance and accent settings
// and the desktop's colour scheme, and the interface font becomes the application's font. The font
// configuration read on its own thread is waited for only there, at the first font.
void installDesignSystem(AppSettings &settings, FontConfigurationPreload &fontConfiguration);

} // namespace tarvel
