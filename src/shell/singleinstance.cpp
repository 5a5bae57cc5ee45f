#include "shell/singleinstance.h"

#include "platform/console.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr int handOverTimeoutMs = 2000;
constexpr qint64 maximumMessageSize = 64 * 1024;
// How often a launch that found the lock taken looks again.
constexpr unsigned long lockRetryMs = 50;

// Beside the socket: a plain name lives in the temporary folder, as the local server puts its socket there.
QString lockPath(const QString &name) {
    const QString socketPath = QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
    return socketPath + QStringLiteral(".lock");
}

} // namespace

QString SingleInstance::defaultName() { return QStringLiteral("tarvel-%1").arg(::getuid()); }

SingleInstance::SingleInstance(QString name, std::chrono::milliseconds lockWait, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_lockWait(lockWait) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

bool SingleInstance::handOverOrTakeLock(const QList<QUrl> &urls) {
    // The lock first: held, it means no instance runs, and the usual launch needs no socket at all.
    // The instance that holds it may be starting (not listening yet) or ending (listening no more):
    // look for it until it answers or lets the lock go.
    const QDeadlineTimer deadline(m_lockWait);
    while (true) {
        if (tryLock())
            return false;
        if (handOver(urls))
            return true;
        if (deadline.hasExpired()) {
            Console::print(QStringLiteral("⚠️ Tarvel is still running and does not answer; not starting a second "
                                          "instance"));
            return true;
        }
        QThread::msleep(lockRetryMs);
    }
}

bool SingleInstance::handOver(const QList<QUrl> &urls) const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    QByteArray message;
    for (const QUrl &url : urls)
        message += url.toEncoded() + '\n';
    message += '\n'; // an empty line ends the message
    socket.write(message);
    socket.waitForBytesWritten(handOverTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::tryLock() {
    // Close-on-exec, so that no child process (an inference server) keeps the lock after we are gone. The
    // descriptor is never closed: the lock is released as the process ends, after everything else.
    const int fd = ::open(QFile::encodeName(lockPath(m_name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock can be had here (a read-only folder): run unguarded rather than not at all
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(fd);
    return false;
}

void SingleInstance::listen() {
    if (m_server)
        return;
    // We hold the lock, so no other instance runs: a socket file left by a crashed one is stale.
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
