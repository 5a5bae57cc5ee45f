#include "services/capturebridgeservice.h"

#include "platform/apppaths.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/notificationcenter.h"
#include "services/capturebridgeruntimeinfo.h"
#include "services/captureinboxservice.h"
#include "services/filelogger.h"
#include "settings/capturebridgedefaults.h"

#include <QDir>
#include <QFileInfo>

#include <future>
#include <utility>

namespace tarvel {

QString CaptureBridgeService::defaultRuntimeFilePath() {
    const QString folder = AppPaths::applicationSupport();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(CaptureBridgeRuntimeInfo::fileName());
}

CaptureBridgeService::CaptureBridgeService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_clock(dependencies.clock)
    , m_notifications(dependencies.notifications)
    , m_runtimeFilePath(dependencies.runtimeFilePath)
    , m_log(dependencies.log)
    , m_port(CaptureBridgeDefaults::port)
    , m_token(CaptureBridgeDefaults::token())
    , m_router({dependencies.clock, dependencies.inbox, dependencies.makeHealthSnapshot,
                dependencies.hasVisionModel, [this] { postStatusChange(); }, this}) {
    m_thread.setObjectName(QStringLiteral("tarvel.capture.bridge"));
    // The server moves to its thread, started then, when the bridge first starts: the application makes
    // the bridge while it builds its first window and starts it only after that window has painted.
    m_server = new CaptureBridgeServer(m_clock, m_router, dependencies.options);
    connect(
        this, &CaptureBridgeService::serverWorkHandedOver, m_server, [this] { runHandedOverWork(); },
        Qt::QueuedConnection);
}

CaptureBridgeService::~CaptureBridgeService() {
    // The server and its connections are deleted on their own thread, which then ends.
    onServerThread([server = m_server] { delete server; });
    m_thread.quit();
    m_thread.wait();
}

void CaptureBridgeService::onServerThread(const std::function<void()> &work) {
    if (!m_thread.isRunning()) {
        work(); // never started: the server still lives on this thread
        return;
    }
    // The work goes over under a lock and its end comes back through a promise, so the two threads'
    // accesses to what it touches (a listen's outcome, the port) are ordered by primitives that a thread
    // checker sees as well; the queued signal, connected before the thread started, only wakes the
    // server's thread.
    std::promise<void> done;
    {
        const std::lock_guard lock(m_handOverLock);
        m_handedOverWork = &work;
        m_handedOverDone = &done;
    }
    emit serverWorkHandedOver();
    done.get_future().wait();
}

void CaptureBridgeService::runHandedOverWork() {
    const std::function<void()> *work = nullptr;
    std::promise<void> *done = nullptr;
    {
        const std::lock_guard lock(m_handOverLock);
        work = std::exchange(m_handedOverWork, nullptr);
        done = std::exchange(m_handedOverDone, nullptr);
    }
    (*work)();
    done->set_value();
}

void CaptureBridgeService::startBridge(qint64 port, const QString &token) {
    stopBridge();
    // Port 0 would listen on a port nobody chose and the extension does not know; ports below 1024 are
    // the system's.
    if (port < minimumPort || port > 65535) {
        Console::print(QStringLiteral("❌ Invalid capture bridge port: ") + QString::number(port));
        reportNotRunning(QStringLiteral("Port %1 cannot be used: choose a port from %2 to 65535")
                             .arg(port)
                             .arg(minimumPort));
        return;
    }
    // Every capture would be refused as unauthorised.
    if (token.isEmpty()) {
        reportNotRunning(QStringLiteral("The bridge token is empty: set the token the extension presents"));
        return;
    }
    m_port = port;
    m_token = token;
    m_router.setToken(token);
    if (!m_thread.isRunning()) {
        m_server->moveToThread(&m_thread);
        m_thread.start();
    }
    VoidResult listening = success();
    onServerThread([this, port, &listening] { listening = m_server->listen(quint16(port)); });
    if (!listening) {
        reportNotRunning(listening.error());
        return;
    }
    onServerThread([this] { m_listeningPort = m_server->serverPort(); });
    m_isRunning = true;
    writeRuntimeInfo({true, m_listeningPort.load(), m_token});
    postStatusChange();
    Console::print(QStringLiteral("🌐 Capture bridge listening on http://127.0.0.1:") +
                   QString::number(m_listeningPort.load()));
}

void CaptureBridgeService::stopBridge() {
    onServerThread([this] { m_server->close(); });
    m_listeningPort = 0;
    m_isRunning = false;
    m_problem.clear();
    postStatusChange();
}

void CaptureBridgeService::reportNotRunning(const QString &reason) {
    m_problem = reason;
    Console::print(QStringLiteral("❌ Capture bridge failed: ") + reason);
    if (m_log)
        m_log->error(QStringLiteral("Capture bridge not running: ") + reason, QStringLiteral("bridge"));
    // The file may still tell of an earlier run with its port and token; a program that took that port
    // since must not be sent the token.
    writeRuntimeInfo({false, 0, QString()});
    postStatusChange();
}

void CaptureBridgeService::postStatusChange() {
    m_notifications.post(
        statusDidChangeNotification, nullptr,
        {{QStringLiteral("isRunning"), m_isRunning.load()}, {QStringLiteral("port"), m_port.load()}});
}

void CaptureBridgeService::writeRuntimeInfo(const CaptureBridgeRuntimeInfo &info) {
    if (m_runtimeFilePath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_runtimeFilePath).absolutePath());
    // It holds the token: the owner's alone. Nothing waits on it, so a failure is only noted.
    const VoidResult written =
        fileio::writeFileAtomically(m_runtimeFilePath, json::encodeCompact(info.toJson()), fileio::ownerOnly);
    if (!written)
        Console::print(QStringLiteral("⚠️ Could not write the capture bridge runtime file: ") +
                       written.error());
}

} // namespace tarvel
