#pragma once

#include "platform/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace tarvel {

class FileLogger;
class NotificationCenter;
class UserDefaults;

// Three values the maker publishes at "/api/config": the browser extension's store page, the newest
// released version and the update page. Each run starts from the values cached in the user defaults,
// fetches once (started at launch), caches the new values and posts "remoteConfigDidUpdate". A reply
// that is not a JSON object with all three strings is refused whole: a warning is logged and the cached
// values stay. isNewer() is the one version comparison of the application.
//
// Addresses that came from the network are opened only when they are https (isOpenableAddress).
//
// A main-thread object. The application uses shared(); tests make their own against a loopback server.
class RemoteConfigService final : public QObject {
    Q_OBJECT

public:
    static inline const QString didUpdateNotification = QStringLiteral("remoteConfigDidUpdate");
    static inline const QString chromeExtensionUrlKey = QStringLiteral("remoteConfig.chromeExtensionUrl");
    static inline const QString latestVersionKey = QStringLiteral("remoteConfig.latestVersion");
    static inline const QString updateUrlKey = QStringLiteral("remoteConfig.updateUrl");
    // The published configuration, and the store's main page until it names the extension's own.
    static const QUrl defaultConfigURL;
    static inline const QString defaultChromeExtensionUrl = QStringLiteral("https://chromewebstore.google.com/");

    static RemoteConfigService &shared();

    struct Dependencies {
        UserDefaults &defaults;
        NotificationCenter &notifications;
        FileLogger &logger;
        QUrl configURL = defaultConfigURL;
    };

    explicit RemoteConfigService(Dependencies dependencies, QObject *parent = nullptr);
    ~RemoteConfigService() override;

    Observable<QString> chromeExtensionUrl;
    Observable<std::optional<QString>> latestVersion;
    Observable<std::optional<QString>> updateUrl;

    // One GET of the configuration; never fails aloud.
    QCoro::Task<void> fetch();

    // Whether `candidate` is a later version than `current`: both split at dots, pieces that are not whole
    // numbers dropped, missing pieces counting as 0, compared piece by piece.
    static bool isNewer(const QString &candidate, const QString &current);
    // An address from the network may be opened in the browser only when it is https.
    static bool isOpenableAddress(const QString &address);

private:
    Dependencies m_dependencies;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tarvel
