#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class QLocalServer;

namespace tarvel {

// Keeps Tarvel to one running instance per user. The first instance listens on a local socket that only
// its user can reach; a later launch hands its links ("tarvel:" URLs, possibly none) to it and exits, and
// the running instance brings its window to the front.
//
// The instance also holds a lock (an advisory lock on a file beside the socket) from the moment it decides
// to run until its process has ended: the socket goes while the process winds down, and a launch in that
// time waits for the lock instead of opening the same library a second time. A launch that neither reaches
// a running instance nor gets the lock within its lock wait (ten seconds) does not start.
//
// A main-thread object.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The user's socket name; tests pass their own.
    static QString defaultName();

    static constexpr std::chrono::milliseconds defaultLockWait{10000};

    explicit SingleInstance(QString name = defaultName(), std::chrono::milliseconds lockWait = defaultLockWait,
                            QObject *parent = nullptr);
    // Stops listening; the lock stays with the process until it ends.
    ~SingleInstance() override;

    // When an instance is already running, sends it `urls` and returns true (this process should then
    // exit); also true, after printing why, when another instance holds the lock past the lock wait.
    // Otherwise takes the lock and returns false: this process is the instance.
    bool handOverOrTakeLock(const QList<QUrl> &urls);
    // Starts taking later launches' links, once the instance's window is up. Until then a later launch
    // finds the lock held and waits for the socket.
    void listen();
    bool isListening() const;

    // The links on a command line: each argument that parses as a URL with a scheme.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments);

signals:
    // Another launch handed these over (an empty list for a plain second launch).
    void urlsReceived(const QList<QUrl> &urls);

private:
    bool handOver(const QList<QUrl> &urls) const;
    // Takes the lock without waiting; false while another process holds it.
    bool tryLock();

    QString m_name;
    std::chrono::milliseconds m_lockWait;
    QLocalServer *m_server = nullptr;
};

} // namespace tarvel
