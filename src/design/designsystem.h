#pragma once

namespace tarvel {

class AppSettings;

// Connects the design system to the running application, once, from the composition root after the
// QApplication and its style exist: the shared Appearance follows the appearance and accent settings
// and the desktop's colour scheme, and the interface font becomes the application's font.
void installDesignSystem(AppSettings &settings);

} // namespace tarvel
