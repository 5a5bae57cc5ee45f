#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QThread;

namespace tarvel {

// The desktop's light/dark preference, read from the XDG desktop portal's "color-scheme" setting over
// D-Bus and followed while it changes. Asks without blocking: the answer (or none, when there is no
// session bus, no portal or no preference) arrives through preferenceChanged.
class DesktopColorScheme final : public QObject {
    Q_OBJECT
public:
    // Connects to the bus the portal is on: the session bus, or another in tests.
    using BusConnector = std::function<QDBusConnection()>;

    explicit DesktopColorScheme(QObject *parent = nullptr, BusConnector connectToBus = &QDBusConnection::sessionBus);
    ~DesktopColorScheme() override;

    // Asks the portal once and subscribes to its changes. Connecting to the bus takes milliseconds (more
    // with no bus, while D-Bus tries to start one), which would delay the window's first frame, so it
    // runs on a thread of its own; the question is asked from this object's thread once it is done.
    void start();

    // The portal's value (0 no preference, 1 prefer dark, 2 prefer light) as a preference.
    static std::optional<bool> prefersDarkFromPortalValue(const QVariant &value);

signals:
    // true: dark, false: light, none: the desktop states no preference.
    void preferenceChanged(std::optional<bool> prefersDark);

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void askPortal();

    BusConnector m_connectToBus;
    QThread *m_connecting = nullptr;
    // Written by the connecting thread, read here once it has finished.
    QDBusConnection m_bus{QString()};
};

} // namespace tarvel
