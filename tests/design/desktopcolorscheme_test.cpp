#include "design/desktopcolorscheme.h"

#include "support/waituntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// The portal's settings as the desktop serves them: the colour scheme, read and changed.
class FakePortalSettings final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 1;

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key) {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant());
        // The portal wraps the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

void letEventsRun(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

// A message bus of the test's own, stopped with the fixture.
class DesktopColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is not installed";
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10'000));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_portalBus = QDBusConnection::connectToBus(m_address, QStringLiteral("portal"));
        ASSERT_TRUE(m_portalBus.isConnected());
    }

    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void servePortal(FakePortalSettings &settings) {
        ASSERT_TRUE(m_portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(m_portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }

    DesktopColorScheme::BusConnector desktopBus() const {
        return [address = m_address] { return QDBusConnection::connectToBus(address, QStringLiteral("desktop")); };
    }

    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_portalBus{QString()};
};

TEST_F(DesktopColorSchemeTest, reads_the_portals_preference_and_follows_its_changes) {
    FakePortalSettings settings;
    servePortal(settings);
    DesktopColorScheme scheme(nullptr, desktopBus());
    std::vector<std::optional<bool>> preferences;
    QObject::connect(&scheme, &DesktopColorScheme::preferenceChanged,
                     [&](std::optional<bool> prefersDark) { preferences.push_back(prefersDark); });

    scheme.start();
    ASSERT_TRUE(waitUntil([&] { return preferences.size() == 1; }));
    EXPECT_EQ(preferences[0], std::optional<bool>(true));

    // The desktop turns light. The watch's match rule reaches the bus on its own, maybe after the read's
    // answer, so the change is sent until it is heard, as a desktop's later changes would be.
    ASSERT_TRUE(waitUntil([&] {
        emit settings.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                     QDBusVariant(2u));
        return preferences.size() > 1;
    }));
    EXPECT_EQ(preferences.back(), std::optional<bool>(false));
}

TEST_F(DesktopColorSchemeTest, says_nothing_without_a_portal_or_a_bus_and_can_go_while_connecting) {
    std::vector<std::optional<bool>> preferences;
    {
        DesktopColorScheme noPortal(nullptr, desktopBus());
        QObject::connect(&noPortal, &DesktopColorScheme::preferenceChanged,
                         [&](std::optional<bool> prefersDark) { preferences.push_back(prefersDark); });
        noPortal.start();
        // The read fails with "no such service"; the answer is no signal at all.
        letEventsRun(std::chrono::milliseconds(300));
    }
    {
        DesktopColorScheme noBus(nullptr, [] { return QDBusConnection(QString()); });
        QObject::connect(&noBus, &DesktopColorScheme::preferenceChanged,
                         [&](std::optional<bool> prefersDark) { preferences.push_back(prefersDark); });
        noBus.start();
        letEventsRun(std::chrono::milliseconds(100));
    }
    {
        // Destroyed at once: the connecting thread is waited for, not left writing to a freed object.
        DesktopColorScheme leaving(nullptr, desktopBus());
        leaving.start();
    }
    EXPECT_TRUE(preferences.empty());
}

} // namespace

#include "desktopcolorscheme_test.moc"
