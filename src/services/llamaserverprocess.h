#pragma once

#include "platform/result.h"
#include "services/serverexit.h"
#include "services/serveroutputlines.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// One llama-server child process, as both inference services run it: spawned so that it dies with the
// application, its standard output and error cut into log lines ("[stderr] [pid:42] text"), its end
// reported with the signal number when a signal ended it, and stopped by terminate, a bounded wait, then
// kill.
//
// Lives on the thread that creates it (a service's actor thread), which must run an event loop; the
// callbacks run there. Once its process has ended and the exit was reported it deletes itself (later), so
// the exit of a process being stopped is still seen; owners hold it through a QPointer. A process that
// never started is deleted by its owner.
class LlamaServerProcess final : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(const QString &logLine)>;
    using ExitHandler = std::function<void(const ServerExit &exit)>;

    LlamaServerProcess(LineHandler onLine, ExitHandler onExit, QObject *parent = nullptr);
    ~LlamaServerProcess() override;

    // Starts `program` with `arguments`, inheriting our environment and working folder. The error is the
    // system's description of why it could not be started.
    VoidResult start(const QString &program, const QStringList &arguments);
    bool isRunning() const;
    qint64 pid() const { return m_pid; }

    // Stops delivering output lines and forgets both unterminated tails. The exit is still reported.
    void detachOutput();

    void terminate();
    void kill();
    // Waits, pausing `pollInterval` between looks, until the process has ended or `limit` has passed;
    // true when it ended. Pauses are on `clock` and are never cut short.
    QCoro::Task<bool> waitForExit(Clock &clock, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds pollInterval);

private:
    void readStream(QProcess::ProcessChannel channel);

    QProcess m_process;
    qint64 m_pid = 0;
    bool m_outputAttached = true;
    ServerOutputLines m_stdoutLines;
    ServerOutputLines m_stderrLines;
    LineHandler m_onLine;
    ExitHandler m_onExit;
};

} // namespace tarvel
