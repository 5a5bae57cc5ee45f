#pragma once

#include "platform/result.h"
#include "platform/scheduledcall.h"
#include "services/capturebridgebudgets.h"
#include "services/httpbytebudget.h"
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
// The connections live within the budgets of CaptureBridgeBudgets. Up to maxConnections are served at once;
// one stops counting among them the moment it is answered, and then lingers to drop what its client still
// sends: at most maxLingeringConnections linger, the one answered longest ago closing first beyond them.
// Connections beyond those served wait in a queue of maxWaitingConnections, which reads their first bytes to
// find who speaks, and beyond that in the system's listen backlog, until a place frees: a burst of captures
// is answered in full, however many come together. Peers that send nothing stay with the system until they
// do (silentHeldBySystem), taking neither a descriptor nor a place. So that peers that never finish a header
// cannot hold every place, a connection whose header is incomplete yields by its header's deadlines (silent
// for headerGrace, or headerTime after its first byte): a served one gives its place up while a waiting
// client has spoken, and a waiting one gives its place in the queue up to a client in the backlog. Once the
// bridge holds no connection after a burst, the allocator's free memory goes back to the system. Lives on the
// bridge's thread.
class CaptureBridgeServer final : public QObject {
    Q_OBJECT

public:
    using Options = CaptureBridgeBudgets;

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
    // takes connections from the backlog while the queue has room or holds one past its header's deadline.
    // Then looks again when the next connection will be.
    void balance();
    void serve(WaitingConnectionQueue::Taken connection);
    // Closes the lingering connections whose deadline has come, and looks again at the next deadline.
    void closeLingeringPastDeadline();
    void scheduleLingerLook(const QDateTime &at);
    // The served connection whose header is first past its deadline gives its place up; false when none is.
    bool yieldServedPlace();
    // When the first served connection whose header is incomplete will yield its place; none when every
    // served connection has its header.
    std::optional<QDateTime> nextServedYield() const;
    // Accepts one connection from a backlog into the queue, closing the waiting connection first past its
    // header's deadline when the queue is full; false when no connection could be taken, or this wake-up of
    // the listeners has taken as many as one may.
    bool acceptOne();
    bool queueHasRoom() const;
    // Listens for connections in the backlog only while one could be taken.
    void updateAccepting();
    // Gives the allocator's free memory back once the bridge holds no connection after a burst.
    void releaseMemoryWhenIdle();

    Clock &m_clock;
    CaptureBridgeRouter &m_router;
    Options m_options;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    HttpByteBudget m_headerBudget;
    HttpByteBudget m_bodyBudget;
    WaitingConnectionQueue *m_waiting;
    int m_servedSinceMemoryReleased = 0;
    int m_openConnections = 0; // served and not yet answered
    // Answered connections that linger, in the order they were answered.
    std::deque<CaptureBridgeConnection *> m_lingering;
    ScheduledCall m_lingerLook;
    std::optional<QDateTime> m_lingerLookDue; // while a look is scheduled
    bool m_balancing = false;                 // balance() is under way
    // Connections still to take from the backlogs on this wake-up of the listeners.
    int m_acceptsLeft = 0;
    // Out of descriptors: the backlog is left alone until then.
    std::optional<QDateTime> m_acceptPausedUntil;
    ScheduledCall m_nextCheck;
};

} // namespace tarvel
