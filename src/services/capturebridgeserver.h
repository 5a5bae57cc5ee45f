#pragma once

#include "platform/result.h"
#include "services/httpbodybudget.h"
#include "services/httprequestparser.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class QTcpServer;

namespace tarvel {

class CaptureBridgeRouter;
class Clock;

// The capture bridge's listeners: one on 127.0.0.1 and one on ::1, the addresses the browser extension
// reaches on this machine, and nothing that another machine could reach. Each accepted connection
// becomes a CaptureBridgeConnection whose request goes to the router. At maxConnections open at once a
// new connection takes the place of the one that has gone longest without sending its header; when every
// open connection has sent its header, the new one is closed at once. The request bodies held by all open
// connections together stay within maxBodyBytesHeld. Lives on the bridge's thread.
class CaptureBridgeServer final : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds requestTimeout{30000};
        HttpRequestParser::Limits limits;
        int maxConnections = 32;
        // One capture of the largest size with room for smaller ones beside it; a second large one is
        // refused (503) rather than held too.
        qint64 maxBodyBytesHeld = 320LL * 1024 * 1024;
    };

    CaptureBridgeServer(Clock &clock, CaptureBridgeRouter &router, Options options,
                        QObject *parent = nullptr);
    ~CaptureBridgeServer() override;

    // Listens on `port` (0: a free port, the same on both addresses). The IPv6 loopback is optional, as
    // some machines have none; the IPv4 one must succeed, else the failure says why in a sentence (a port
    // in use by another program is named as such).
    VoidResult listen(quint16 port);
    void close();
    // The port listened on; 0 when not listening.
    quint16 serverPort() const;

private:
    void accept(qintptr descriptor);
    // Closes the oldest connection that has not sent a whole header yet; false when there is none.
    bool closeLongestSilentConnection();

    Clock &m_clock;
    CaptureBridgeRouter &m_router;
    Options m_options;
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    HttpBodyBudget m_bodyBudget;
    int m_openConnections = 0;
};

} // namespace tarvel
