#include "services/capturebridgeserver.h"

#include "platform/clock.h"
#include "services/capturebridgeconnection.h"
#include "services/capturebridgerouter.h"
#include "services/waitingconnectionqueue.h"

#include <QScopedValueRollback>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace tarvel {

namespace {

// Clients that come while the waiting queue is full wait here, in the system's queue of connections not
// yet accepted; a client beyond it has its connection attempt dropped and tries again a second later.
constexpr int listenBacklog = 256;

// Hands each accepted connection over as its bare descriptor: the bridge reads and writes it itself, as
// a QTcpSocket would close it as soon as the peer finished sending.
class DescriptorListener final : public QTcpServer {
public:
    explicit DescriptorListener(std::function<void(qintptr)> onAccepted)
        : m_onAccepted(std::move(onAccepted)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onAccepted(descriptor); }

private:
    std::function<void(qintptr)> m_onAccepted;
};

} // namespace

CaptureBridgeServer::CaptureBridgeServer(Clock &clock, CaptureBridgeRouter &router, Options options,
                                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_router(router)
    , m_options(options)
    , m_bodyBudget(options.maxBodyBytesHeld)
    , m_waiting(new WaitingConnectionQueue(this)) {
    connect(m_waiting, &WaitingConnectionQueue::spoken, this, &CaptureBridgeServer::serveWaiting);
}

CaptureBridgeServer::~CaptureBridgeServer() {
    m_nextOverdueCheck.cancel();
    // Before the budget their reservations refer to.
    qDeleteAll(findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly));
}

VoidResult CaptureBridgeServer::listen(quint16 port) {
    close();
    const auto onAccepted = [this](qintptr descriptor) { accept(descriptor); };
    auto ipv4 = std::make_unique<DescriptorListener>(onAccepted);
    ipv4->setListenBacklogSize(listenBacklog);
    if (!ipv4->listen(QHostAddress::LocalHost, port)) {
        if (ipv4->serverError() == QAbstractSocket::AddressInUseError)
            return VoidResult::failure(QStringLiteral("Port %1 is in use by another program").arg(port));
        return VoidResult::failure(
            QStringLiteral("Could not listen on port %1: %2").arg(port).arg(ipv4->errorString()));
    }
    auto ipv6 = std::make_unique<DescriptorListener>(onAccepted);
    ipv6->setListenBacklogSize(listenBacklog);
    const bool hasIpv6 = ipv6->listen(QHostAddress::LocalHostIPv6, ipv4->serverPort());
    m_servers.push_back(std::move(ipv4));
    if (hasIpv6)
        m_servers.push_back(std::move(ipv6));
    updateAccepting();
    return success();
}

void CaptureBridgeServer::close() {
    // Connections already accepted, waiting ones too, are served to the end.
    m_servers.clear();
}

quint16 CaptureBridgeServer::serverPort() const {
    return m_servers.empty() ? 0 : m_servers.front()->serverPort();
}

void CaptureBridgeServer::accept(qintptr descriptor) {
    // Served at once while a place is free; else it waits its turn.
    m_waiting->push(descriptor);
    serveWaiting();
}

void CaptureBridgeServer::serveWaiting() {
    // Closing a connection to make room reports its end, which comes back here.
    if (m_servingWaiting)
        return;
    const QScopedValueRollback serving(m_servingWaiting, true);
    m_nextOverdueCheck.cancel();
    for (;;) {
        while (m_openConnections < m_options.maxConnections && !m_waiting->isEmpty())
            serve(m_waiting->takeNext());
        if (m_waiting->isEmpty() || !m_waiting->hasSpoken() || !closeOverdueSilentConnection())
            break;
    }
    updateAccepting();
}

void CaptureBridgeServer::serve(qintptr descriptor) {
    CaptureBridgeConnection::RequestHandler onHead = [this](CaptureBridgeConnection *connection,
                                                            HttpRequest head) {
        m_router.route(connection, std::move(head));
    };
    auto *connection = new CaptureBridgeConnection(descriptor, m_clock, m_options.requestTimeout,
                                                   m_options.limits, m_bodyBudget, std::move(onHead), this);
    ++m_openConnections;
    connect(connection, &CaptureBridgeConnection::closed, this, [this] {
        --m_openConnections;
        serveWaiting();
    });
}

bool CaptureBridgeServer::closeOverdueSilentConnection() {
    // Children keep the order in which they were made, so the first one found has been silent longest.
    // A grace, rather than taking the place at once, lets every client of a burst be read first: their
    // bytes may not have been read yet when the next one comes.
    const QDateTime now = m_clock.now();
    std::optional<QDateTime> nextOverdue;
    for (CaptureBridgeConnection *connection :
         findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!connection->isWaitingForHeader())
            continue;
        QDateTime overdue = connection->openedAt().addMSecs(m_options.headerGrace.count());
        // Bytes not read yet are a client that spoke; looked at again a grace later.
        if (overdue <= now && connection->hasUnreadBytes())
            overdue = now.addMSecs(m_options.headerGrace.count());
        if (overdue <= now) {
            connection->close();
            return true;
        }
        if (!nextOverdue || overdue < *nextOverdue)
            nextOverdue = overdue;
    }
    if (nextOverdue)
        m_nextOverdueCheck = m_clock.callAfter(std::chrono::milliseconds(now.msecsTo(*nextOverdue)), this,
                                               [this] { serveWaiting(); });
    return false;
}

void CaptureBridgeServer::updateAccepting() {
    const bool full = m_waiting->size() >= m_options.maxWaitingConnections;
    for (const std::unique_ptr<QTcpServer> &server : m_servers) {
        if (full)
            server->pauseAccepting();
        else
            server->resumeAccepting();
    }
}

} // namespace tarvel
