#pragma once

#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "services/inferenceerror.h"
#include "services/llamaserverprocess.h"
#include "services/modelstore.h"
#include "services/staleserverrecord.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace tarvel {

class ActorExecutor;
class Clock;

// The words one inference service uses for its server in console lines.
struct LlamaServerTexts {
    QString starting;           // followed by the model id
    QString started;            // %1: the port
    QString portTaken;          // %1: the usual port, %2: the free port taken instead
    QString startupCancelled;
    QString stopping;           // %1: the process id
    QString forceKilling;
    QString stopped;
    QString exitedAsExpected;   // followed by the exit's details
    QString exitedUnexpectedly; // followed by the exit's details
    QString logTail;            // heads the newest output lines after an unexpected exit
};

// The command line of a server for the model `modelId` whose weights are at `modelFile`, listening on `port`.
using LlamaServerArguments = std::function<QStringList(const QString &modelId, const QString &modelFile, int port)>;

// What a start launches.
struct LlamaServerLaunch {
    QString modelId;
    QString modelFile;
    QString binary;
    LlamaServerArguments arguments;
    QStringList announcements; // console lines printed after the "starting" line
};

// How a process exit was taken, for the service's own account of it.
struct LlamaServerExitNote {
    ServerExit exit;
    bool expected = false;                // a stop of ours ended it
    std::optional<qint64> uptimeSeconds;  // of the current process, when it was the one that ended
};

// The one llama-server an inference service runs on its loopback port: the process, the start under way
// and the token that tells it from a newer start or a stop, the record that lets a later run stop a server
// left behind, the process's recent output, and the start and stop sequences both services share. The
// service keeps its own checks before a start and words every line in its own texts.
//
// The server listens on the service's usual port unless another program holds it: then on a free loopback
// port, which every request of the service goes to. A server we did not start is never asked anything.
//
// At quit, shutDown() ends the service's servers for good: every start and every request of the service
// ends with CancellationError from then on, and the process gets a short time to end before it is killed.
//
// Lives inside the service and is touched on its actor's thread only; calls interleave only where one
// waits, and a stop that overtakes a start makes that start end with CancellationError.
class LlamaServerSupervisor final {
public:
    using ExitObserver = std::function<void(const LlamaServerExitNote &note)>;

    // Failures are `service`'s errors. An ended process is reported to `onExit` (when given) after the
    // exit line and before the log tail, which follows an unexpected exit with the newest
    // `crashTailLineCount` output lines. `usualPort` is the port tried first, and names the record.
    LlamaServerSupervisor(InferenceService service, Clock &clock, QString supportFolder, int usualPort,
                          LlamaServerTexts texts, int recentLogLimit, int crashTailLineCount,
                          ExitObserver onExit = {});
    Q_DISABLE_COPY_MOVE(LlamaServerSupervisor)

    // Deletes the processes still owned by `actor`'s thread, from that thread, and waits for it: the
    // processes must go before the thread. Does nothing once the actor has stopped.
    static void discardProcesses(ActorExecutor &actor);

    // The port the server listens on, or was last launched on: the usual port until a start had to take
    // another. Any thread.
    int port() const { return m_port.load(); }

    bool isStarting() const { return m_isStarting; }
    bool hasRunningProcess() const;
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    const std::optional<QString> &currentModelId() const { return m_currentModelId; }
    std::optional<qint64> uptimeSeconds() const;
    // The newest `count` lines of the server's output ("[stderr] [pid:42] text"), oldest first.
    QStringList newestLogLines(int count) const;

    // The start both services run once their own checks have passed: fails with serverNotFound without
    // a `binary` and with modelNotDownloaded when `models` has no downloaded selection; otherwise stops a
    // server left behind on the port, takes the port (see above), launches `binary` with `arguments` for
    // the selected model as a
    // child of `processParent` (an object living on the actor's thread), prints `announcements` after
    // the "starting" line and waits until the server answers "/health". A failed or cancelled start stops
    // what it launched; a failed one ends with serverStartFailed and why (the process's reason, the
    // service's timeout text when the server never answered, or the exit and last output line of a server
    // that ended before it answered).
    // Ends with CancellationError once shutDown() has begun.
    QCoro::Task<VoidResult> startSelectedModel(std::optional<QString> binary, const ModelStore &models,
                                               LlamaServerArguments arguments, QStringList announcements,
                                               QObject *processParent, CancellationToken token);

    // Waits, up to 45 s, until the start under way has ended: success when its server runs,
    // serverStartFailed when it ended without one, timeout when it took longer.
    QCoro::Task<VoidResult> waitForStartInProgress(CancellationToken token);

    // Stops the process (terminate, up to 5 s, or 0.4 s once shutDown() has begun, then kill) and makes
    // any start under way stale. Never fails.
    QCoro::Task<void> stop();

    // Begins the shut-down at once, from any thread: starts and requests end with CancellationError from
    // now on (requests in flight through requestToken()). Idempotent.
    void beginShutDown() const { m_shutDown.cancel(); }
    bool isShuttingDown() const { return m_shutDown.isCancelled(); }
    // Begins the shut-down and stops the process.
    QCoro::Task<void> shutDown();

    // A token for one request on behalf of a caller holding `callerToken`: cancelled with it, and when the
    // shut-down begins. Keep the holder while the request runs.
    class RequestToken;
    RequestToken requestToken(const CancellationToken &callerToken, QObject *context) const;

private:
    QCoro::Task<VoidResult> start(LlamaServerLaunch launch, QObject *processParent, CancellationToken token);
    QCoro::Task<VoidResult> launchAndWait(LlamaServerLaunch launch, QObject *processParent, QUuid startToken,
                                          CancellationToken token);
    QCoro::Task<void> clearStaleServer();
    void checkStartStillCurrent(const QUuid &startToken, const CancellationToken &token) const;
    void clearProcessFields();
    void handleOutputLine(const QString &line);
    void handleTermination(const ServerExit &exit);
    // Why a start failed whose server exited during the readiness wait: the exit and its last output line.
    QString endedBeforeReadyText() const;
    StaleServerRecord record() const { return StaleServerRecord(m_supportFolder, m_usualPort); }

    int takePort();

    const InferenceService m_service;
    Clock &m_clock;
    const QString m_supportFolder;
    const int m_usualPort;
    std::atomic<int> m_port;
    const CancellationToken m_shutDown;
    const LlamaServerTexts m_texts;
    const int m_recentLogLimit;
    const int m_crashTailLineCount;
    const ExitObserver m_onExit;

    QPointer<LlamaServerProcess> m_process; // the current process; older ones are gone or stopping
    bool m_isStarting = false;
    QUuid m_startOperationToken = QUuid::createUuid();
    std::optional<QString> m_currentModelId;
    std::optional<QDateTime> m_startedAt;
    QStringList m_recentLogLines;
    QString m_lastExitDetails; // "pid=42, reason=exit, status=1" of the newest exit
    QSet<qint64> m_expectedTerminationPIDs;
};

class LlamaServerSupervisor::RequestToken final {
public:
    RequestToken(const CancellationToken &callerToken, const CancellationToken &shutDown, QObject *context);
    const CancellationToken &token() const { return m_token; }

private:
    CancellationToken m_token;
    CancellationToken::Registration m_byCaller;
    CancellationToken::Registration m_byShutDown;
};

} // namespace tarvel
