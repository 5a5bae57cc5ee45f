#pragma once

#include <QString>

namespace tarvel {

// The application's version ("0.1.0") and build number, as the launch log line, the menu, the about
// screen and the diagnostics report print them. Both come from the application object (set by the
// composition root from the build) and read "unknown" when it has none.
struct AppInfo {
    static QString version();
    static QString build();
};

} // namespace tarvel
