#include "services/llamaserverprocess.h"

#include "platform/clock.h"
#include "platform/descriptorlimit.h"

#include <QPointer>

#include <csignal>
#include <sys/prctl.h>

namespace tarvel {

LlamaServerProcess::LlamaServerProcess(LineHandler onLine, ExitHandler onExit, QObject *parent)
    : QObject(parent)
    , m_onLine(std::move(onLine))
    , m_onExit(std::move(onExit)) {
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { readStream(QProcess::StandardOutput); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { readStream(QProcess::StandardError); });
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        readStream(QProcess::StandardOutput);
        readStream(QProcess::StandardError);
        // For a process that a signal ended, Qt reports the signal number as the exit code.
        m_onExit(ServerExit{m_pid, status == QProcess::CrashExit, exitCode});
        deleteLater();
    });
}

LlamaServerProcess::~LlamaServerProcess() {
    // Destroyed while its process still runs only when the owning service goes: the process goes with it,
    // without reporting to a service that is being destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

VoidResult LlamaServerProcess::start(const QString &program, const QStringList &arguments) {
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] {
        // The server dies with us even when we crash, so no model stays loaded with nobody to use it. (The
        // signal follows the death of the thread that started the child: the service's own thread, which
        // lives as long as the service.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        lowerOpenDescriptorLimitInChild();
    });
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return VoidResult::failure(m_process.errorString());
    m_pid = m_process.processId();
    return success();
}

bool LlamaServerProcess::isRunning() const {
    return m_process.state() == QProcess::Running;
}

void LlamaServerProcess::detachOutput() {
    m_outputAttached = false;
    m_stdoutLines.clear();
    m_stderrLines.clear();
}

void LlamaServerProcess::terminate() {
    m_process.terminate();
}

void LlamaServerProcess::kill() {
    if (m_pid > 0 && isRunning())
        ::kill(pid_t(m_pid), SIGKILL);
}

QCoro::Task<bool> LlamaServerProcess::waitForExit(Clock &clock, std::chrono::milliseconds limit,
                                                  std::chrono::milliseconds pollInterval) {
    // This object deletes itself once the exit is reported, possibly during a pause below.
    const QPointer<LlamaServerProcess> self(this);
    const QDateTime start = clock.now();
    while (self && self->isRunning() && start.msecsTo(clock.now()) < limit.count())
        co_await clock.sleep(pollInterval);
    co_return !self || !self->isRunning();
}

void LlamaServerProcess::readStream(QProcess::ProcessChannel channel) {
    const bool isStdout = channel == QProcess::StandardOutput;
    const QByteArray chunk = isStdout ? m_process.readAllStandardOutput() : m_process.readAllStandardError();
    if (!m_outputAttached || chunk.isEmpty())
        return;
    const QString prefix = QStringLiteral("[%1] [pid:%2] ")
                               .arg(isStdout ? QStringLiteral("stdout") : QStringLiteral("stderr"))
                               .arg(m_pid);
    const QStringList lines = (isStdout ? m_stdoutLines : m_stderrLines).append(chunk);
    for (const QString &line : lines)
        m_onLine(prefix + line);
}

} // namespace tarvel
