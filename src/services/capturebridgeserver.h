#pragma once

#include "platform/result.h"
#include "platform/scheduledcall.h"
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
class WaitingConnectionQueue;

// The capture bridge's listeners: one on 127.0.0.1 and one on ::1, the addresses the browser extension
// reaches on this machine, and nothing that another machine could reach. Each accepted connection
// becomes a CaptureBridgeConnection whose request goes to the router.
//
// At most maxConnections are served at once. Connections beyond wait unread in a queue of
// maxWaitingConnections, and beyond that in the system's listen backlog, until a place frees: a burst of
// captures is answered in full, however many come together. So that idle connections cannot hold every
// place, a served connection that has not sent its whole header within headerGrace gives its place up
// while a waiting client has spoken. The request bodies held by all open connections together stay within
// maxBodyBytesHeld. Lives on the bridge's thread.
class CaptureBridgeServer final : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds requestTimeout{30000};
        HttpRequestParser::Limits limits;
        int maxConnections = 32;
        int maxWaitingConnections = 64;
        std::chrono::milliseconds headerGrace{2000};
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
    // Serves waiting connections while places are free, making room for those that have spoken.
    void serveWaiting();
    void serve(qintptr descriptor);
    // Closes the oldest served connection still without its whole header after headerGrace; false when
    // there is none. Schedules the next look for when one will be.
    bool closeOverdueSilentConnection();
    // While the queue is full, further clients wait in the system's listen backlog.
    void updateAccepting();

    Clock &m_clock;
    CaptureBridgeRouter &m_router;
    Options m_options;
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    HttpBodyBudget m_bodyBudget;
    WaitingConnectionQueue *m_waiting;
    int m_openConnections = 0;
    bool m_servingWaiting = false; // serveWaiting() is under way
    ScheduledCall m_nextOverdueCheck;
};

} // namespace tarvel
