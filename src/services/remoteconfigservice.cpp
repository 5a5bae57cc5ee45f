/*
 * Keeps three remotely published settings current and judges versions and addresses. The
 * constructor fills the observables from the user defaults, so they hold the last stored values
 * before a request is made. fetch() then sends one request and decodes the reply as a whole; a
 * failure at either step is logged and returns before a value has changed. isNewer() and
 * isOpenableAddress() depend on their arguments alone.
 */
#include "services/remoteconfigservice.h"

#include "platform/json.h"
#include "platform/networkreplyfinished.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "services/filelogger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace tarvel {

const QUrl RemoteConfigService::defaultConfigURL(QStringLiteral("https://config.tarvel.app/api/config"));

namespace {

struct RemoteConfig {
    QString chromeExtensionUrl;
    QString latestVersion;
    QString updateUrl;

    static RemoteConfig fromJson(const json::ObjectReader &reader) {
        // The fields are filled by position, so this order must follow their declaration.
        return {reader.string(QStringLiteral("chromeExtensionUrl")), reader.string(QStringLiteral("latestVersion")),
                reader.string(QStringLiteral("updateUrl"))};
    }
};

// A piece that is not a number does not keep its place, so the pieces after it move up: "1.beta.3"
// gives 1 and 3. A number too large for 64 bits is left out too, and a text without numbers gives
// an empty list.
QList<qint64> versionNumbers(const QString &version) {
    QList<qint64> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        // toLongLong takes surrounding blanks; a piece must be a sign and digits only.
        if (ok && piece.trimmed() == piece)
            numbers.append(number);
    }
    return numbers;
}

} // namespace

RemoteConfigService &RemoteConfigService::shared() {
    static RemoteConfigService *const service = new RemoteConfigService(
        {UserDefaults::standard(), NotificationCenter::defaultCenter(), FileLogger::shared()});
    return *service;
}

RemoteConfigService::RemoteConfigService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {
    UserDefaults &defaults = m_dependencies.defaults;
    // Only this value has a built-in fallback; the other two stay empty until a fetch has stored
    // them.
    chromeExtensionUrl.set(defaults.string(chromeExtensionUrlKey).value_or(defaultChromeExtensionUrl));
    latestVersion.set(defaults.string(latestVersionKey));
    updateUrl.set(defaults.string(updateUrlKey));
}

RemoteConfigService::~RemoteConfigService() = default;

QCoro::Task<void> RemoteConfigService::fetch() {
    QPointer<RemoteConfigService> self(this);
    // Made with the first fetch: the network stack is not needed before the app starts it, after the
    // first frame.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    const std::unique_ptr<QNetworkReply> reply(m_network->get(QNetworkRequest(m_dependencies.configURL)));
    QNetworkReply *const replyPointer = reply.get();
    co_await networkReplyFinished(replyPointer);
    if (!self)
        co_return;

    const auto failed = [this](const QString &error) {
        m_dependencies.logger.warning(QStringLiteral("Remote config fetch failed: ") + error, QStringLiteral("app"));
    };
    // Codes below ContentAccessDenied are connection and proxy errors, with no configuration to
    // decode. HTTP errors start at that code and go on to the decoder, whose verdict on the body
    // decides.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied) {
        failed(reply->errorString());
        co_return;
    }
    const Result<RemoteConfig> config =
        json::decodeObject<RemoteConfig>(reply->readAll(), &RemoteConfig::fromJson);
    if (!config) {
        failed(config.error());
        co_return;
    }
    chromeExtensionUrl.set(config->chromeExtensionUrl);
    latestVersion.set(config->latestVersion);
    updateUrl.set(config->updateUrl);
    UserDefaults &defaults = m_dependencies.defaults;
    defaults.set(chromeExtensionUrlKey, config->chromeExtensionUrl);
    defaults.set(latestVersionKey, config->latestVersion);
    defaults.set(updateUrlKey, config->updateUrl);
    m_dependencies.logger.info(QStringLiteral("Remote config fetched: v") + config->latestVersion,
                               QStringLiteral("app"));
    // Posted last, so that a listener finds both the observables and the defaults already updated.
    m_dependencies.notifications.post(didUpdateNotification);
}

bool RemoteConfigService::isNewer(const QString &candidate, const QString &current) {
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    // Runs to the end of the longer list, so "1.2" and "1.2.0" compare equal and give false, while
    // "1.10" beats "1.9" because 10 is greater than 9 as a number.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool RemoteConfigService::isOpenableAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace tarvel
