#pragma once

#include "services/capturebridgehealth.h"
#include "services/capturebridgerouter.h"
#include "services/capturebridgeruntimeinfo.h"
#include "services/capturebridgeserver.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

namespace tarvel {

class CaptureInboxService;
class Clock;
class FileLogger;
class NotificationCenter;

// The application's end of the link with the browser extension: a small HTTP/1.1 server on the loopback
// addresses at the configured port. GET "/health" tells the extension whether captures can be taken;
// POST "/capture" with the bearer token hands one capture to the capture inbox. Sockets live on a thread
// of their own ("tarvel.capture.bridge", started with the first start), so a busy main thread does not stall
// the extension.
//
// A main-thread object: start and stop it there. Each time it starts listening it writes
// "capture-bridge-runtime.json" (the port it holds and the token, the owner's alone); a start that does
// not end listening writes it as not running, with no port and no token. It posts
// "captureBridgeStatusDidChange" with "isRunning" and "port" after a stop, a start, a failure and for
// every POST "/capture".
class CaptureBridgeService final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        Clock &clock;
        NotificationCenter &notifications;
        CaptureInboxService &inbox;
        // On the main thread, for a health answer that is not cached: the library's readiness, the
        // application's appearance and accent.
        std::function<HealthSnapshot()> makeHealthSnapshot;
        // Off the main thread: whether a vision model is ready to use; none: never.
        std::function<bool()> hasVisionModel;
        QString runtimeFilePath; // empty: no runtime file
        CaptureBridgeServer::Options options;
        FileLogger *log = nullptr; // where a bridge that cannot run says why; none: the console only
    };

    // Ports below it are the system's.
    static constexpr qint64 minimumPort = 1024;

    // Posted with "isRunning" (bool) and "port" (int) whenever the bridge's state may have changed.
    static inline const QString statusDidChangeNotification = QStringLiteral("captureBridgeStatusDidChange");

    // The application's bridge is made by the composition root over its inbox, with this runtime file.
    static QString defaultRuntimeFilePath();

    explicit CaptureBridgeService(Dependencies dependencies, QObject *parent = nullptr);
    ~CaptureBridgeService() override;

    // Stops the bridge, then listens on `port` with `token` as the bearer token. A port outside 1024 to
    // 65535 or an empty token is refused and leaves the bridge stopped with the previous port and token;
    // then, as when the port cannot be listened on, problem() says why, as do the console and the log,
    // and the runtime file is written as not running.
    void startBridge(qint64 port, const QString &token);
    void stopBridge();
    // Why the last start left the bridge not running, in a sentence; empty while it runs and after a stop.
    QString problem() const { return m_problem; }

    bool isRunning() const { return m_isRunning; }
    // The port of the last start that got as far as listening.
    qint64 port() const { return m_port; }
    QString token() const { return m_token; }
    // The port actually listened on; 0 when stopped.
    quint16 listeningPort() const { return m_listeningPort; }

signals:
    // Wakes the server's thread for the work onServerThread hands over.
    void serverWorkHandedOver();

private:
    // Runs `work` on the server's thread, and waits for it.
    void onServerThread(const std::function<void()> &work);
    void runHandedOverWork();
    void postStatusChange();
    void reportNotRunning(const QString &reason);
    void writeRuntimeInfo(const CaptureBridgeRuntimeInfo &info);

    Clock &m_clock;
    NotificationCenter &m_notifications;
    const QString m_runtimeFilePath;
    FileLogger *m_log;
    QString m_problem; // main thread only
    std::atomic<bool> m_isRunning{false};
    std::atomic<qint64> m_port;
    QString m_token;
    std::atomic<quint16> m_listeningPort{0};
    CaptureBridgeRouter m_router;
    QThread m_thread;
    CaptureBridgeServer *m_server = nullptr; // lives on m_thread
    // The work onServerThread hands over, and the promise it waits on.
    std::mutex m_handOverLock;
    const std::function<void()> *m_handedOverWork = nullptr;
    std::promise<void> *m_handedOverDone = nullptr;
};

} // namespace tarvel
