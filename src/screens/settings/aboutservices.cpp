/*
 * Holds the maker's fixed contact details, puts together the application's own set of services,
 * and works out from the remote configuration whether to offer an update. The copied mark works
 * through the same services: the clipboard takes the address and the clock later turns the mark
 * off.
 */
#include "screens/settings/aboutservices.h"

#include "browser/grid/desktopservices.h"
#include "platform/clock.h"
#include "platform/systemclock.h"
#include "services/appinfo.h"
#include "services/remoteconfigservice.h"

#include <QGuiApplication>

namespace tarvel {

const QUrl MakerContact::xProfile(QStringLiteral("https://x.com/tarvelapp"));
const QUrl MakerContact::gitHubProfile(QStringLiteral("https://github.com/tarvelapp"));
const QString MakerContact::xHandle = QStringLiteral("@tarvelapp");
const QString MakerContact::gitHubUser = QStringLiteral("tarvelapp");
const QString MakerContact::email = QStringLiteral("hello@tarvel.app");
const QString MakerContact::creditLine = QStringLiteral("Made with care by the Tarvel team");

AboutServices AboutServices::application() {
    // The values follow the order of the struct's member declarations. The first two bind to
    // references, so both objects must outlive the struct and its copies.
    return {RemoteConfigService::shared(),
            SystemClock::instance(),
            AppInfo::version(),
            AppInfo::build(),
            QGuiApplication::windowIcon(),
            [](const QUrl &url) { DesktopServices::system().openWebPage(url); },
            [](const QString &text) { DesktopServices::system().copyText(text); }};
}

QString AboutServices::versionLine() const {
    return QObject::tr("Version %1 (%2)").arg(version, build);
}

std::optional<QString> AboutServices::availableUpdate() const {
    const std::optional<QString> latest = remoteConfig.latestVersion.get();
    // A version that is absent or does not rank above the running one gives no offer, so callers
    // need only test whether there is a value.
    if (!latest || !RemoteConfigService::isNewer(*latest, version))
        return std::nullopt;
    return latest;
}

void AboutServices::openUpdatePage() const {
    const std::optional<QString> address = remoteConfig.updateUrl.get();
    // The address comes from the network: only an https page is opened, anything else silently not.
    if (address && RemoteConfigService::isOpenableAddress(*address))
        openURL(QUrl(*address));
}

// Keeps a reference to the services, so they must still exist whenever copyEmail is called.
CopiedMark::CopiedMark(const AboutServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services) {}

void CopiedMark::copyEmail() {
    m_services.copyText(MakerContact::email);
    set(true);
    m_services.clock.callAfter(duration, this, [this] { set(false); });
}

void CopiedMark::set(bool on) {
    // A second copy while the mark is on, or a leftover reset after it has gone off, ends here
    // without a signal.
    if (on == m_on)
        return;
    m_on = on;
    emit changed(on);
}

} // namespace tarvel
