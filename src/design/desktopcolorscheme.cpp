#include "design/desktopcolorscheme.h"

#include "platform/threadhandoff.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QThread>

namespace tarvel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject *parent, BusConnector connectToBus)
    : QObject(parent)
    , m_connectToBus(std::move(connectToBus)) {
}

// A thread still connecting is waited for: it must not outlive the object it writes to.
DesktopColorScheme::~DesktopColorScheme() {
    if (m_connecting) {
        m_connecting->wait();
        markReceived(this);
    }
}

std::optional<bool> DesktopColorScheme::prefersDarkFromPortalValue(const QVariant &value) {
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

void DesktopColorScheme::start() {
    if (m_connecting)
        return;
    // The connection is read here once the thread has finished, which Qt tells through its own wait.
    m_connecting = QThread::create([this] {
        m_bus = m_connectToBus();
        markHandedOver(this);
    });
    m_connecting->setParent(this);
    connect(m_connecting, &QThread::finished, this, &DesktopColorScheme::askPortal);
    m_connecting->start();
}

void DesktopColorScheme::askPortal() {
    markReceived(this);
    if (!m_bus.isConnected())
        return;
    // Qt D-Bus matches the slot's parameters by their registered types; without this the watch is
    // refused and the desktop's later changes are never heard.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return; // no portal: the palette decides
        emit preferenceChanged(prefersDarkFromPortalValue(reply.value()));
    });
}

void DesktopColorScheme::onSettingChanged(const QString &nameSpace, const QString &key,
                                          const QDBusVariant &value) {
    if (nameSpace == appearanceNamespace && key == colorSchemeKey)
        emit preferenceChanged(prefersDarkFromPortalValue(value.variant()));
}

} // namespace tarvel
