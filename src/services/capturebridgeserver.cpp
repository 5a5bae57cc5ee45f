#include "services/capturebridgeserver.h"

#include "services/capturebridgeconnection.h"
#include "services/capturebridgerouter.h"

#include <QTcpServer>

#include <functional>

#include <unistd.h>

namespace tarvel {

namespace {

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
    , m_bodyBudget(options.maxBodyBytesHeld) {
}

CaptureBridgeServer::~CaptureBridgeServer() {
    // Before the budget their reservations refer to.
    qDeleteAll(findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly));
}

VoidResult CaptureBridgeServer::listen(quint16 port) {
    close();
    const auto onAccepted = [this](qintptr descriptor) { accept(descriptor); };
    auto ipv4 = std::make_unique<DescriptorListener>(onAccepted);
    if (!ipv4->listen(QHostAddress::LocalHost, port)) {
        if (ipv4->serverError() == QAbstractSocket::AddressInUseError)
            return VoidResult::failure(QStringLiteral("Port %1 is in use by another program").arg(port));
        return VoidResult::failure(
            QStringLiteral("Could not listen on port %1: %2").arg(port).arg(ipv4->errorString()));
    }
    auto ipv6 = std::make_unique<DescriptorListener>(onAccepted);
    const bool hasIpv6 = ipv6->listen(QHostAddress::LocalHostIPv6, ipv4->serverPort());
    m_servers.push_back(std::move(ipv4));
    if (hasIpv6)
        m_servers.push_back(std::move(ipv6));
    return success();
}

void CaptureBridgeServer::close() {
    // Connections already accepted are served to the end.
    m_servers.clear();
}

quint16 CaptureBridgeServer::serverPort() const {
    return m_servers.empty() ? 0 : m_servers.front()->serverPort();
}

void CaptureBridgeServer::accept(qintptr descriptor) {
    if (m_openConnections >= m_options.maxConnections && !closeLongestSilentConnection()) {
        // Every connection is being served: refused at once. A reply would have to wait for the request's
        // bytes to be read (closing with them unread resets the connection and loses the reply), and
        // holding them is what the cap prevents.
        ::close(int(descriptor));
        return;
    }
    CaptureBridgeConnection::RequestHandler onHead = [this](CaptureBridgeConnection *connection,
                                                            HttpRequest head) {
        m_router.route(connection, std::move(head));
    };
    auto *connection = new CaptureBridgeConnection(descriptor, m_clock, m_options.requestTimeout,
                                                   m_options.limits, m_bodyBudget, std::move(onHead), this);
    ++m_openConnections;
    connect(connection, &CaptureBridgeConnection::closed, this, [this] { --m_openConnections; });
}

bool CaptureBridgeServer::closeLongestSilentConnection() {
    // Children keep the order in which they were made, so the first one still without a header has been
    // silent longest. Otherwise connections that never send a header would hold every place until they
    // time out, and could take them again at once.
    for (CaptureBridgeConnection *connection :
         findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (connection->isWaitingForHeader()) {
            connection->close();
            return true;
        }
    }
    return false;
}

} // namespace tarvel
