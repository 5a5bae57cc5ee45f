#pragma once

// A virtual X server (Xvfb) for the programs a test starts, so that they draw through the window system
// the program meets on a desktop rather than Qt's offscreen platform: some faults live only there (Qt
// Multimedia converts video frames through OpenGL under X11, in software on the offscreen platform).
// Header-only, beside programenvironment.h, which it adds to.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>

#include <chrono>

namespace tarvel::test {

class VirtualXServer final {
public:
    // Starts the server on a display number it picks itself among the free ones. `ready()` is false where
    // Xvfb is missing or did not start within `bound`.
    VirtualXServer(QSize screen, std::chrono::milliseconds bound) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        // -displayfd writes the number of the display it chose, once it accepts clients.
        m_server.start(program,
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
        if (!m_server.waitForStarted(int(bound.count())))
            return;
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(int(bound.count())))
            said += m_server.readAllStandardOutput();
        if (said.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
    }
    ~VirtualXServer() {
        m_server.terminate();
        if (!m_server.waitForFinished())
            m_server.kill();
        m_server.waitForFinished();
    }
    VirtualXServer(const VirtualXServer &) = delete;
    VirtualXServer &operator=(const VirtualXServer &) = delete;

    bool ready() const { return !m_display.isEmpty(); }

    // `environment` with its programs drawn on this server.
    QProcessEnvironment environmentFor(QProcessEnvironment environment) const {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace tarvel::test
