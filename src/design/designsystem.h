#pragma once

namespace tarvel {

class AppSettings;
class FontConfigurationPreload;

// Connects the design system to the running application, once, from the composition root after the
// QApplication and its style exist: the shared Appearance follows the appearance and accent settings
// and the desktop's colour scheme, and the interface font becomes the application's font. The font
// configuration read on its own thread is waited for only there, at the first font. The application's icon
// becomes every window's icon (installApplicationIcon).
void installDesignSystem(AppSettings &settings, FontConfigurationPreload &fontConfiguration);

// Gives every window of the application the application's own icon, the one the desktop entry installs.
void installApplicationIcon();

} // namespace tarvel
