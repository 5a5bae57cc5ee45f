/*
 * Checks how the remote config service compares versions, filters addresses and takes over a
 * fetched document. The version and address checks call static functions and need no set-up. The
 * fetch tests run the service against a small HTTP server on the loopback interface, inside the
 * same thread and event loop, then look at four places where a fetch leaves traces: the service's
 * properties, the user defaults, the notification count and the log file. A document counts only
 * when it is complete; otherwise the former values stay and the log tells of the failure.
 */
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "services/filelogger.h"
#include "services/remoteconfigservice.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct VersionCase {
    const char *candidate;
    const char *current;
    bool newer;
};

struct RemoteConfigVersions : ::testing::TestWithParam<VersionCase> {};

TEST_P(RemoteConfigVersions, compares_dotted_numbers_piece_by_piece) {
    EXPECT_EQ(RemoteConfigService::isNewer(QString::fromUtf8(GetParam().candidate),
                                           QString::fromUtf8(GetParam().current)),
              GetParam().newer)
        << GetParam().candidate << " against " << GetParam().current;
}

// Pieces compare as numbers, so 1.10 beats 1.9 although it sorts lower as text. A missing piece
// equals zero: 1.2 and 1.2.0 are not newer than each other in either direction. Empty pieces are
// skipped rather than read as zero, or ..3.. would start with 0 and lose to 2. Equal or wholly
// unreadable versions are not newer.
INSTANTIATE_TEST_SUITE_P(Table, RemoteConfigVersions,
                         ::testing::Values(VersionCase{"1.10", "1.9", true}, VersionCase{"1.2", "1.2.0", false},
                                           VersionCase{"1.2.0", "1.2", false}, VersionCase{"1.2.1", "1.2", true},
                                           VersionCase{"2.0-beta", "1.9", true}, VersionCase{"v2.0", "1.0", false},
                                           VersionCase{"2.0", "2.0", false}, VersionCase{"abc", "def", false},
                                           VersionCase{"2.0", "1.9.9", true}, VersionCase{"..3..", "2", true},
                                           VersionCase{"+2", "1", true}, VersionCase{"-1", "0", false}));

TEST(RemoteConfigAddresses, only_https_addresses_from_the_network_are_opened) {
    EXPECT_TRUE(RemoteConfigService::isOpenableAddress(QStringLiteral("https://tarvel.app/update")));
    EXPECT_FALSE(RemoteConfigService::isOpenableAddress(QStringLiteral("http://tarvel.app/update")));
    EXPECT_FALSE(RemoteConfigService::isOpenableAddress(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(RemoteConfigService::isOpenableAddress(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(RemoteConfigService::isOpenableAddress(QString()));
}

// Answers every request with one fixed body.
struct ConfigStub {
    explicit ConfigStub(QByteArray body)
        : body(std::move(body)) {
        server.listen(QHostAddress::LocalHost);
        // The lambda holds this, so the stub has to stay where it was built for as long as its
        // server listens.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                // Content-Length is taken from the member, hence this->body: the bare name would
                // mean the constructor's parameter, which has been moved from.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: " +
                              QByteArray::number(this->body.size()) + "\r\n\r\n" + this->body);
                // Closes only after the pending bytes are written, so the answer is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    // The system picks the port when listen() is called, so the address can only be built
    // afterwards.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/config").arg(server.serverPort())); }

    QByteArray body;
    QTcpServer server;
};

// Member order matters, since destruction runs backwards: owner goes first and deletes the
// services parented to it while the defaults, notifications, clock and logger they were given
// still exist. The folder comes first because the defaults and the logger take paths inside it.
struct RemoteConfigFetch : ::testing::Test {
    QTemporaryDir root;
    UserDefaults defaults{QDir(root.path()).filePath(QStringLiteral("defaults.conf"))};
    NotificationCenter notifications;
    ManualClock clock;
    FileLogger logger{QDir(root.path()).filePath(QStringLiteral("logs")), clock};
    QObject owner;
    int posts = 0;

    RemoteConfigFetch() {
        notifications.observe(RemoteConfigService::didUpdateNotification, &owner, [this](const auto &) { ++posts; });
    }

    // Waiting keeps the event loop turning, which lets a stub on this same thread answer. The
    // service handed out belongs to owner and must not be deleted by the test.
    void fetchFrom(const QUrl &url, RemoteConfigService **serviceOut = nullptr) {
        auto *service = new RemoteConfigService({defaults, notifications, logger, url}, &owner);
        QCoro::waitFor(service->fetch());
        if (serviceOut)
            *serviceOut = service;
    }

    // Gives an empty text when the log cannot be opened, so a missing log fails the contains()
    // checks.
    QString log() const {
        QFile file(logger.logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(RemoteConfigFetch, a_complete_document_is_taken_cached_logged_and_announced) {
    ConfigStub stub(R"({"chromeExtensionUrl":"https://store/x","latestVersion":"2.0","updateUrl":"https://u","extra":1})");
    RemoteConfigService *service = nullptr;
    fetchFrom(stub.url(), &service);

    EXPECT_EQ(service->chromeExtensionUrl.get(), QStringLiteral("https://store/x"));
    EXPECT_EQ(service->latestVersion.get(), QStringLiteral("2.0"));
    EXPECT_EQ(defaults.string(RemoteConfigService::updateUrlKey), QStringLiteral("https://u"));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("[app] Remote config fetched: v2.0")));

    // The next run starts from the cache, offline.
    RemoteConfigService next({defaults, notifications, logger, QUrl()});
    // No fetch() is called on this second service, so 2.0 can only have come from the defaults.
    EXPECT_EQ(next.latestVersion.get(), QStringLiteral("2.0"));
}

// Only updateUrl is missing, yet the two members that are present must not be taken either, in the
// properties or in the defaults.
TEST_F(RemoteConfigFetch, a_document_missing_one_member_is_refused_whole) {
    ConfigStub stub(R"({"chromeExtensionUrl":"https://store/x","latestVersion":"2.0"})");
    RemoteConfigService *service = nullptr;
    fetchFrom(stub.url(), &service);

    EXPECT_EQ(service->chromeExtensionUrl.get(), RemoteConfigService::defaultChromeExtensionUrl);
    EXPECT_EQ(service->latestVersion.get(), std::nullopt);
    EXPECT_EQ(defaults.string(RemoteConfigService::latestVersionKey), std::nullopt);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("[WARN]")));
    EXPECT_TRUE(log().contains(QStringLiteral("Remote config fetch failed: ")));
}

TEST_F(RemoteConfigFetch, no_server_keeps_the_defaults_and_posts_nothing) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // Read before close(), since a server that no longer listens reports port 0. Once closed, the
    // port has no listener and the connection is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    RemoteConfigService *service = nullptr;
    fetchFrom(QUrl(QStringLiteral("http://127.0.0.1:%1/api/config").arg(port)), &service);
    EXPECT_EQ(service->chromeExtensionUrl.get(), RemoteConfigService::defaultChromeExtensionUrl);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Remote config fetch failed: ")));
}

} // namespace
