#pragma once

#include <QString>

namespace tarvel {

// The application's version ("0.1.0") and build identifier, as the launch log line, the menu, the about
// screen and the diagnostics report print them. The version comes from the application object (set by the
// composition root from the build) and reads "unknown" when it has none; the build is the identifier
// captured when the build was configured (the commit's short hash, else the day), unless the application
// object names another.
struct AppInfo {
    static QString version();
    static QString build();
};

} // namespace tarvel
