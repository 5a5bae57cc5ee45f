#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

namespace tarvel {

// The desktop's light/dark preference, read from the XDG desktop portal's "color-scheme" setting over
// D-Bus and followed while it changes. Asks without blocking: the answer (or none, when there is no
// session bus, no portal or no preference) arrives through preferenceChanged.
class DesktopColorScheme final : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject *parent = nullptr);

    // Asks the portal once and subscribes to its changes.
    void start();

    // The portal's value (0 no preference, 1 prefer dark, 2 prefer light) as a preference.
    static std::optional<bool> prefersDarkFromPortalValue(const QVariant &value);

signals:
    // true: dark, false: light, none: the desktop states no preference.
    void preferenceChanged(std::optional<bool> prefersDark);

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

} // namespace tarvel
