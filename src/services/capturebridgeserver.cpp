#include "services/capturebridgeserver.h"

#include "services/capturebridgeconnection.h"
#include "services/capturebridgerouter.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace tarvel {

CaptureBridgeServer::CaptureBridgeServer(Clock &clock, CaptureBridgeRouter &router, Options options,
                                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_router(router)
    , m_options(options) {
}

CaptureBridgeServer::~CaptureBridgeServer() = default;

VoidResult CaptureBridgeServer::listen(quint16 port) {
    close();
    auto ipv4 = std::make_unique<QTcpServer>();
    if (!ipv4->listen(QHostAddress::LocalHost, port))
        return VoidResult::failure(ipv4->errorString());
    auto ipv6 = std::make_unique<QTcpServer>();
    const bool hasIpv6 = ipv6->listen(QHostAddress::LocalHostIPv6, ipv4->serverPort());
    m_servers.push_back(std::move(ipv4));
    if (hasIpv6)
        m_servers.push_back(std::move(ipv6));
    for (const std::unique_ptr<QTcpServer> &server : m_servers) {
        QTcpServer *listener = server.get();
        connect(listener, &QTcpServer::newConnection, this, [this, listener] { acceptPending(listener); });
    }
    return success();
}

void CaptureBridgeServer::close() {
    // Connections already accepted are served to the end.
    m_servers.clear();
}

quint16 CaptureBridgeServer::serverPort() const {
    return m_servers.empty() ? 0 : m_servers.front()->serverPort();
}

void CaptureBridgeServer::acceptPending(QTcpServer *server) {
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        if (m_openConnections >= m_options.maxConnections) {
            // Refused at once: a reply would have to wait for the request's bytes to be read (closing
            // with them unread resets the connection and loses the reply), and holding them is what the
            // cap prevents.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        CaptureBridgeConnection::RequestHandler handler = [this](CaptureBridgeConnection *connection,
                                                                 HttpRequest request) {
            m_router.route(connection, std::move(request));
        };
        auto *connection = new CaptureBridgeConnection(socket, m_clock, m_options.requestTimeout,
                                                       m_options.limits, std::move(handler), this);
        ++m_openConnections;
        connect(connection, &QObject::destroyed, this, [this] { --m_openConnections; });
    }
}

} // namespace tarvel
