#include "services/capturebridgeservice.h"

#include "platform/apppaths.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/notificationcenter.h"
#include "services/capturebridgeruntimeinfo.h"
#include "services/captureinboxservice.h"
#include "settings/capturebridgedefaults.h"

#include <QDir>
#include <QFileInfo>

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
    , m_port(CaptureBridgeDefaults::port)
    , m_token(CaptureBridgeDefaults::token())
    , m_router({dependencies.clock, dependencies.inbox, dependencies.makeHealthSnapshot,
                dependencies.hasVisionModel, [this] { postStatusChange(); }, this}) {
    m_thread.setObjectName(QStringLiteral("tarvel.capture.bridge"));
    // The server moves to its thread, started then, when the bridge first starts: the application makes
    // the bridge while it builds its first window and starts it only after that window has painted.
    m_server = new CaptureBridgeServer(m_clock, m_router, dependencies.options);
}

CaptureBridgeService::~CaptureBridgeService() {
    // The server and its connections are deleted on their own thread, which then ends.
    onServerThread([server = m_server] { delete server; });
    m_thread.quit();
    m_thread.wait();
}

void CaptureBridgeService::onServerThread(const std::function<void()> &work) {
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection);
    else
        work(); // never started: the server still lives on this thread
}

void CaptureBridgeService::startBridge(qint64 port, const QString &token) {
    stopBridge();
    if (port < 0 || port > 65535) {
        Console::print(QStringLiteral("❌ Invalid capture bridge port: ") + QString::number(port));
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
        Console::print(QStringLiteral("❌ Capture bridge failed: ") + listening.error());
        postStatusChange();
        return;
    }
    onServerThread([this] { m_listeningPort = m_server->serverPort(); });
    m_isRunning = true;
    writeRuntimeInfo();
    postStatusChange();
    Console::print(QStringLiteral("🌐 Capture bridge listening on http://127.0.0.1:") +
                   QString::number(m_port));
}

void CaptureBridgeService::stopBridge() {
    onServerThread([this] { m_server->close(); });
    m_listeningPort = 0;
    m_isRunning = false;
    postStatusChange();
}

void CaptureBridgeService::postStatusChange() {
    m_notifications.post(
        statusDidChangeNotification, nullptr,
        {{QStringLiteral("isRunning"), m_isRunning.load()}, {QStringLiteral("port"), m_port.load()}});
}

void CaptureBridgeService::writeRuntimeInfo() {
    if (m_runtimeFilePath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_runtimeFilePath).absolutePath());
    const CaptureBridgeRuntimeInfo info{m_isRunning, m_port, m_token};
    // It holds the token: the owner's alone. Nothing waits on it, so a failure is only noted.
    const VoidResult written =
        fileio::writeFileAtomically(m_runtimeFilePath, json::encodeCompact(info.toJson()), fileio::ownerOnly);
    if (!written)
        Console::print(QStringLiteral("⚠️ Could not write the capture bridge runtime file: ") +
                       written.error());
}

} // namespace tarvel
