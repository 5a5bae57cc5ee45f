#pragma once

#include <QString>

namespace tarvel {

// The capture bridge's settings before the user changes them. An installed browser extension is set up
// with this token, so it stays the default for it to keep working.
struct CaptureBridgeDefaults {
    static constexpr bool enabled = true;
    static constexpr qint64 port = 48241;
    static QString token() { return QStringLiteral("sprig-hutchy-dowel-quinza"); }
};

} // namespace tarvel
