#include "services/capturebridgeserver.h"

#include "platform/clock.h"
#include "platform/freememory.h"
#include "services/capturebridgeconnection.h"
#include "services/capturebridgerouter.h"
#include "services/waitingconnectionqueue.h"

#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tarvel {

namespace {

// Clients that come while the bridge takes no more wait here, in the system's queue of connections not
// yet accepted; a client beyond it has its connection attempt dropped and tries again a second later, the
// client with the token as much as any. Peers refused at once come back at once, thousands together: the
// queue holds as many as the system lets it (net.core.somaxconn caps it, 4096 by default).
constexpr int listenBacklog = 4096;

// Connections taken from the backlogs on one wake-up of a listener. Each is read as soon as it is taken,
// and a peer refused at once may be back in the backlog before the next is taken: without a bound the
// bridge would go on taking connections for as long as such peers come, its other work waiting meanwhile.
constexpr int acceptsPerWakeUp = 256;

// Served connections after which the bridge, once it holds none, gives the allocator's free memory back:
// a burst's buffers, not a single request's.
constexpr int servedBeforeReleasingMemory = 16;

} // namespace

// QTcpServer binds and listens, but its own accept loop takes every connection the backlog holds, whatever
// the cap; so it is kept paused, and the bridge takes connections from its descriptor itself, one at a
// time, only while it has room for them.
struct CaptureBridgeServer::Listener {
    QTcpServer server;
    std::unique_ptr<QSocketNotifier> pending; // a connection waits in the backlog; destroyed first
};

CaptureBridgeServer::CaptureBridgeServer(Clock &clock, CaptureBridgeRouter &router, Options options,
                                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_router(router)
    , m_options(options)
    , m_headerBudget(options.maxHeaderBytesHeld)
    , m_bodyBudget(options.maxBodyBytesHeld)
    , m_waiting(new WaitingConnectionQueue(clock, m_options, this)) {
    connect(m_waiting, &WaitingConnectionQueue::spoken, this, &CaptureBridgeServer::balance);
}

CaptureBridgeServer::~CaptureBridgeServer() {
    m_nextCheck.cancel();
    m_lingerLook.cancel();
    // Before the budget their reservations refer to.
    qDeleteAll(findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly));
}

VoidResult CaptureBridgeServer::listen(quint16 port) {
    close();
    auto ipv4 = std::make_unique<Listener>();
    ipv4->server.setListenBacklogSize(listenBacklog);
    if (!ipv4->server.listen(QHostAddress::LocalHost, port)) {
        if (ipv4->server.serverError() == QAbstractSocket::AddressInUseError)
            return VoidResult::failure(QStringLiteral("Port %1 is in use by another program").arg(port));
        return VoidResult::failure(
            QStringLiteral("Could not listen on port %1: %2").arg(port).arg(ipv4->server.errorString()));
    }
    auto ipv6 = std::make_unique<Listener>();
    ipv6->server.setListenBacklogSize(listenBacklog);
    const bool hasIpv6 = ipv6->server.listen(QHostAddress::LocalHostIPv6, ipv4->server.serverPort());
    m_listeners.push_back(std::move(ipv4));
    if (hasIpv6)
        m_listeners.push_back(std::move(ipv6));
    for (const std::unique_ptr<Listener> &listener : m_listeners) {
        const int deferSeconds = int(m_options.silentHeldBySystem.count());
        ::setsockopt(int(listener->server.socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds,
                     sizeof deferSeconds);
        listener->server.pauseAccepting();
        listener->pending =
            std::make_unique<QSocketNotifier>(listener->server.socketDescriptor(), QSocketNotifier::Read);
        connect(listener->pending.get(), &QSocketNotifier::activated, this, [this] {
            m_acceptsLeft = acceptsPerWakeUp;
            balance();
        });
    }
    updateAccepting();
    return success();
}

void CaptureBridgeServer::close() {
    // Connections already accepted, waiting ones too, are served to the end.
    m_listeners.clear();
}

quint16 CaptureBridgeServer::serverPort() const {
    return m_listeners.empty() ? 0 : m_listeners.front()->server.serverPort();
}

void CaptureBridgeServer::balance() {
    // Closing a connection to make room reports its end, which comes back here.
    if (m_balancing)
        return;
    const QScopedValueRollback balancing(m_balancing, true);
    m_nextCheck.cancel();
    for (;;) {
        while (m_openConnections < m_options.maxConnections && !m_waiting->isEmpty())
            serve(m_waiting->takeNext());
        if (m_waiting->hasSpoken() && yieldServedPlace())
            continue;
        if (!acceptOne())
            break;
    }
    updateAccepting();

    const QDateTime now = m_clock.now();
    std::optional<QDateTime> next;
    const auto consider = [&](const std::optional<QDateTime> &deadline) {
        if (deadline && *deadline > now && (!next || *deadline < *next))
            next = deadline;
    };
    if (m_waiting->hasSpoken())
        consider(nextServedYield());
    if (!queueHasRoom())
        consider(m_waiting->firstYieldsPlaceAt());
    consider(m_acceptPausedUntil);
    // At that moment, however far the clock moves before the call is made.
    if (next)
        m_nextCheck = m_clock.callAt(*next, this, [this] { balance(); });
    releaseMemoryWhenIdle();
}

void CaptureBridgeServer::releaseMemoryWhenIdle() {
    if (m_servedSinceMemoryReleased < servedBeforeReleasingMemory || m_openConnections > 0 ||
        !m_lingering.empty() || !m_waiting->isEmpty())
        return;
    m_servedSinceMemoryReleased = 0;
    // The headers and bodies of the burst, and what their requests made, are freed: given back rather than
    // kept by the allocator's heaps for as long as the application runs.
    returnFreeMemoryToSystem();
}

void CaptureBridgeServer::serve(WaitingConnectionQueue::Taken taken) {
    CaptureBridgeConnection::RequestHandler onHead = [this](CaptureBridgeConnection *connection,
                                                            HttpRequest head) {
        m_router.route(connection, std::move(head));
    };
    auto *connection =
        new CaptureBridgeConnection(taken.descriptor, taken.firstHeardAt, taken.lastHeardAt, m_clock,
                                    {m_options, m_headerBudget, m_bodyBudget}, std::move(onHead), this);
    ++m_openConnections;
    ++m_servedSinceMemoryReleased;
    connect(connection, &CaptureBridgeConnection::answered, this, [this, connection] {
        --m_openConnections;
        m_lingering.push_back(connection);
        // Each close reports its end, which takes it off the list.
        while (int(m_lingering.size()) > m_options.maxLingeringConnections)
            m_lingering.front()->close();
        if (!m_lingerLookDue)
            scheduleLingerLook(connection->lingerDeadline());
        balance();
    });
    connect(connection, &CaptureBridgeConnection::closed, this, [this, connection] {
        if (!connection->wasAnswered()) {
            --m_openConnections;
        } else if (const auto lingering = std::find(m_lingering.begin(), m_lingering.end(), connection);
                   lingering != m_lingering.end()) {
            m_lingering.erase(lingering);
        }
        balance();
    });
    connection->start(taken.firstBytes);
}

void CaptureBridgeServer::scheduleLingerLook(const QDateTime &at) {
    m_lingerLookDue = at;
    m_lingerLook = m_clock.callAt(at, this, [this] { closeLingeringPastDeadline(); });
}

void CaptureBridgeServer::closeLingeringPastDeadline() {
    m_lingerLookDue.reset();
    const QDateTime now = m_clock.now();
    std::vector<CaptureBridgeConnection *> due;
    std::optional<QDateTime> next;
    for (CaptureBridgeConnection *connection : m_lingering) {
        const QDateTime deadline = connection->lingerDeadline();
        if (deadline <= now)
            due.push_back(connection);
        else if (!next || deadline < *next)
            next = deadline;
    }
    for (CaptureBridgeConnection *connection : due)
        connection->close();
    // Deadlines only move later as bytes come, and a connection answered later has a later one: the next
    // look is never needed sooner than this.
    if (next)
        scheduleLingerLook(*next);
}

bool CaptureBridgeServer::yieldServedPlace() {
    // Deadlines rather than taking the place at once let every client of a burst be read first: their bytes
    // may not have been read yet when the next one comes.
    const QDateTime now = m_clock.now();
    CaptureBridgeConnection *first = nullptr;
    QDateTime firstAt;
    for (CaptureBridgeConnection *connection :
         findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!connection->isWaitingForHeader())
            continue;
        const QDateTime at = connection->yieldsPlaceAt();
        if (at <= now && (!first || at < firstAt)) {
            first = connection;
            firstAt = at;
        }
    }
    if (!first)
        return false;
    first->yieldPlace();
    return true;
}

std::optional<QDateTime> CaptureBridgeServer::nextServedYield() const {
    std::optional<QDateTime> next;
    for (const CaptureBridgeConnection *connection :
         findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!connection->isWaitingForHeader())
            continue;
        const QDateTime at = connection->yieldsPlaceAt();
        if (!next || at < *next)
            next = at;
    }
    return next;
}

bool CaptureBridgeServer::queueHasRoom() const {
    return m_waiting->size() < m_options.maxWaitingConnections;
}

bool CaptureBridgeServer::acceptOne() {
    const QDateTime now = m_clock.now();
    if (m_acceptPausedUntil) {
        if (*m_acceptPausedUntil > now)
            return false;
        m_acceptPausedUntil.reset();
    }
    const bool makeRoom = !queueHasRoom();
    if (makeRoom) {
        const std::optional<QDateTime> yieldsAt = m_waiting->firstYieldsPlaceAt();
        if (!yieldsAt || *yieldsAt > now)
            return false;
    }
    if (m_acceptsLeft <= 0)
        return false;
    for (const std::unique_ptr<Listener> &listener : m_listeners) {
        const int descriptor = ::accept4(int(listener->server.socketDescriptor()), nullptr, nullptr,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory: the backlog would wake the thread again and again meanwhile.
            m_acceptPausedUntil = now.addMSecs(m_options.headerGrace.count());
            return false;
        }
        if (makeRoom)
            m_waiting->closeFirstToYield();
        m_waiting->push(descriptor);
        --m_acceptsLeft;
        return true;
    }
    // The backlogs are empty: asked again once a listener tells of a connection, not on every turn.
    m_acceptsLeft = 0;
    return false;
}

void CaptureBridgeServer::updateAccepting() {
    const QDateTime now = m_clock.now();
    bool canTake = !m_acceptPausedUntil || *m_acceptPausedUntil <= now;
    if (canTake && !queueHasRoom()) {
        const std::optional<QDateTime> yieldsAt = m_waiting->firstYieldsPlaceAt();
        canTake = yieldsAt && *yieldsAt <= now;
    }
    for (const std::unique_ptr<Listener> &listener : m_listeners)
        listener->pending->setEnabled(canTake);
}

} // namespace tarvel
