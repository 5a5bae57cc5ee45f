#pragma once

#include "platform/descriptorlimit.h"
#include "platform/result.h"
#include "platform/scheduledcall.h"
#include "services/httpbodybudget.h"
#include "services/httprequestparser.h"
#include "services/waitingconnectionqueue.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

class CaptureBridgeConnection;
class CaptureBridgeRouter;
class Clock;

// The capture bridge's listeners: one on 127.0.0.1 and one on ::1, the addresses the browser extension
// reaches on this machine, and nothing that another machine could reach. Each accepted connection
// becomes a CaptureBridgeConnection whose request goes to the router.
//
// What a connection costs the bridge is a descriptor and a little memory: the request bodies held by all
// open connections together stay within maxBodyBytesHeld, and a header longer than a few kilobytes takes
// its room from the same budget. So the number served at once is set by the descriptors the process may
// hold, leaving the rest of the application its own: with the limit the application asks for
// (applicationDescriptorLimit), some two thousand, far more than the couple of hundred idle connections a
// browser may leave open, so that a client that speaks among them is served at once. A connection stops
// counting among those served the moment it is answered, and then lingers to drop what its client still
// sends; at most maxLingeringConnections linger, the one answered longest ago closing first beyond them.
//
// Connections beyond those served wait in a queue of maxWaitingConnections, which reads their first bytes
// to find who speaks, and beyond that in the system's listen backlog, until a place frees: a burst of
// captures is answered in full, however many come together. So that idle connections cannot hold every
// place, a connection that has sent nothing for headerGrace while its header is incomplete is silent: a
// served one gives its place up while a waiting client has spoken, and a waiting one gives its place in the
// queue up to a client in the backlog. Bytes that keep coming, read or not yet read, give a slow client a new
// grace each time. Lives on the bridge's thread.
class CaptureBridgeServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultMaxWaitingConnections = 256;
    static constexpr int defaultMaxLingeringConnections = 256;

    // The connections served at once when the process may hold `descriptorLimit` descriptors.
    static int maxConnectionsFor(qint64 descriptorLimit);

    struct Options {
        std::chrono::milliseconds requestTimeout{30000};
        HttpRequestParser::Limits limits;
        int maxConnections = maxConnectionsFor(openDescriptorLimit());
        int maxWaitingConnections = defaultMaxWaitingConnections;
        int maxLingeringConnections = defaultMaxLingeringConnections;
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
    struct Listener;

    // Serves waiting connections while places are free, making room for those that have spoken, and
    // takes connections from the backlog while the queue has room or holds one gone silent. Then looks
    // again when the next connection will have been silent for its grace.
    void balance();
    void serve(WaitingConnectionQueue::Taken connection);
    // Closes the lingering connections whose deadline has come, and looks again at the next deadline.
    void closeLingeringPastDeadline();
    void scheduleLingerLook(const QDateTime &at);
    // Closes the served connection silent longest, once silent for headerGrace; false when there is none.
    bool closeSilentServedConnection();
    // When the served connection silent longest will have been silent for headerGrace; none when every
    // served connection has its header.
    std::optional<QDateTime> nextSilentServedDeadline() const;
    // Accepts one connection from a backlog into the queue, closing the waiting connection silent longest
    // when the queue is full; false when no connection could be taken.
    bool acceptOne();
    bool queueHasRoom() const;
    // Listens for connections in the backlog only while one could be taken.
    void updateAccepting();

    Clock &m_clock;
    CaptureBridgeRouter &m_router;
    Options m_options;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    HttpBodyBudget m_bodyBudget;
    WaitingConnectionQueue *m_waiting;
    int m_openConnections = 0; // served and not yet answered
    // Answered connections that linger, in the order they were answered.
    std::deque<CaptureBridgeConnection *> m_lingering;
    ScheduledCall m_lingerLook;
    std::optional<QDateTime> m_lingerLookDue; // while a look is scheduled
    bool m_balancing = false;                 // balance() is under way
    // Out of descriptors: the backlog is left alone until then.
    std::optional<QDateTime> m_acceptPausedUntil;
    ScheduledCall m_nextCheck;
};

} // namespace tarvel
