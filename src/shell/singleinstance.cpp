#include "shell/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace tarvel {

namespace {

constexpr int handOverTimeoutMs = 2000;
constexpr qint64 maximumMessageSize = 64 * 1024;

} // namespace

QString SingleInstance::defaultName() { return QStringLiteral("tarvel-%1").arg(::getuid()); }

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

bool SingleInstance::handOverOrListen(const QList<QUrl> &urls) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(handOverTimeoutMs)) {
        QByteArray message;
        for (const QUrl &url : urls)
            message += url.toEncoded() + '\n';
        message += '\n'; // an empty line ends the message
        socket.write(message);
        socket.waitForBytesWritten(handOverTimeoutMs);
        socket.disconnectFromServer();
        return true;
    }

    // No instance answers: a socket file left by a crashed one is stale.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    // Only this user may hand links to the running instance.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *connection = m_server->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
                if (connection->bytesAvailable() > maximumMessageSize) {
                    connection->abort();
                    return;
                }
                const QByteArray buffered = connection->peek(maximumMessageSize);
                if (!buffered.endsWith("\n\n") && buffered != "\n")
                    return; // wait for the rest
                const QByteArray message = connection->readAll();
                QList<QUrl> urls;
                for (const QByteArray &line : message.split('\n')) {
                    if (!line.isEmpty())
                        urls.append(QUrl::fromEncoded(line, QUrl::StrictMode));
                }
                connection->disconnectFromServer();
                emit urlsReceived(urls);
            });
        }
    });
    return false;
}

QList<QUrl> SingleInstance::urlsFromArguments(const QStringList &arguments) {
    QList<QUrl> urls;
    for (const QString &argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
            urls.append(url);
    }
    return urls;
}

} // namespace tarvel
