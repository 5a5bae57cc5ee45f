#pragma once

#include "library/visionservercontrol.h"
#include "model/visionanalysisresult.h"
#include "platform/actorexecutor.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "services/downloadprogress.h"
#include "services/inferenceenvironment.h"
#include "services/llamacpperror.h"
#include "services/llamaserversupervisor.h"
#include "services/modeldownloadflow.h"
#include "services/modelstore.h"
#include "services/visionmodel.h"
#include "services/visionserverlaunchprofile.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

// The vision-language model server: a llama-server child process on 127.0.0.1:8081 serving the selected
// vision model, with its start, readiness wait, health checks and stop, its output log and crash-loop guard,
// the analysis request that turns an image into a VisionAnalysisResult, and the model downloads.
//
// An actor: every call runs on the service's own thread, one at a time, and calls interleave only where one
// waits (a pause, an HTTP exchange, a stop inside a start); an operation token keeps a start that a stop
// overtook from going on. Failures come back as Result errors with the texts of LlamaCppError; work that was
// cancelled or superseded ends with CancellationError instead (an abandoned start, not a failure). Calls
// that take a CancellationToken stop at their next check once it is cancelled.
class LlamaCppService final : public VisionServerControl {
public:
    static constexpr int recentServerLogLimit = 160;

    // The application's service over InferenceEnvironment::application(), created on first use. The
    // application stops its server at quit (stopServer) before it ends.
    static LlamaCppService &shared();

    explicit LlamaCppService(InferenceEnvironment environment);
    ~LlamaCppService() override;
    Q_DISABLE_COPY_MOVE(LlamaCppService)

    // --- Catalogue and selection: any thread, no actor hop.
    const ModelStore &models() const { return m_models; }
    QString modelsDirectory() const { return m_models.modelsDirectory(); }
    bool isModelDownloaded(const QString &modelId) const { return m_models.isModelDownloaded(modelId); }
    QStringList downloadedModels() const { return m_models.downloadedModels(); }
    std::optional<QString> resolveSelectedModelId() const { return m_models.resolveSelectedModelId(); }
    // The catalogue row of the stored selection, unchecked against the disk.
    std::optional<VisionModel> storedSelectedModel() const;
    std::optional<QString> modelFilePath(const QString &modelId) const;
    std::optional<QString> projectorFilePath(const QString &modelId) const;
    // The llama-server that a start would run, when there is one that can be executed.
    std::optional<QString> serverBinaryPath() const;
    bool isServerBinaryAvailable() const { return serverBinaryPath().has_value(); }
    // Where serverBinaryPath() looks, after "llama-server not found " (see InferenceEnvironment).
    QString serverSearchPlaces() const { return m_environment.serverSearchPlaces(); }

    // The loopback port of the server: 8081 (unless the environment says otherwise), or the free port a
    // start took because another program held that one. Any thread.
    int serverPort() const { return m_server.port(); }

    // --- Server.
    // Ensures a healthy server runs: keeps a healthy one, waits for a start in progress (up to 45 s), or
    // launches the selected model with the current launch profile and waits until "/health" answers 200.
    QCoro::Task<VoidResult> startServer(CancellationToken token = {});
    // Probes a running server and restarts it when it does not answer within `timeout`; starts a stopped one.
    QCoro::Task<VoidResult> ensureServerHealthy(QString reason, std::chrono::milliseconds timeout,
                                                CancellationToken token = {});
    // One GET of "/health": true only for status 200 within `timeout`.
    QCoro::Task<bool> isServerHealthy(std::chrono::milliseconds timeout);
    // Stops the process (terminate, up to 5 s, then kill) and discards a start in progress. Never fails.
    QCoro::Task<void> stopServer() override;
    // At quit: cancels the requests in flight without retrying them, refuses every later start and request
    // (CancellationError), and stops the process (kill after 0.4 s). Never fails.
    QCoro::Task<void> shutDown();
    // Whether shutDown() has begun. Any thread.
    bool isShuttingDown() const { return m_server.isShuttingDown(); }
    // When a downloaded model is selected and no server runs or starts, starts one in the background (a
    // stop discards it like any start). Returns at once.
    QCoro::Task<void> prestartVisionServer() override;
    // "running=false,starting=false,pid=0,model=nil,profile=defaultFast,uptime=none,lastExit=none"
    QCoro::Task<QString> serverStateSummary();
    // The newest `count` lines of the server's output ("[stderr] [pid:42] text"), oldest first.
    QCoro::Task<QStringList> recentServerLogLines(int count);
    // Prints the state summary and the newest 8 output lines under `label`.
    QCoro::Task<void> logServerDiagnostics(QString label);
    QCoro::Task<VisionServerLaunchProfile> launchProfile();
    QCoro::Task<bool> isServerRunning();
    // Tells `handler`, on the thread that made the service where `context` lives, whether a server runs
    // each time that changes, whoever started or stopped it (the library's analyses, a crash, the settings),
    // and after each start that failed, until `context` is gone. The settings' status followed only its own
    // starts and stops: it said "Server stopped" while the library's server ran and answered.
    QCoro::Task<void> followServerState(QObject *context, std::function<void(bool running)> handler);

    // --- Analysis.
    // What an analysis gave: the model's reading, or why there is none and, when the server answered the
    // request outside 2xx, that answer's status, which decides whether another try may help.
    struct Analysis {
        Analysis(Result<VisionAnalysisResult> result, std::optional<int> answeredStatus = std::nullopt)
            : result(std::move(result))
            , answeredStatus(answeredStatus) {}
        static Analysis failure(QString message) { return Result<VisionAnalysisResult>::failure(std::move(message)); }
        // The file holds no image the model can read: sent to no server.
        static Analysis unreadableFile(QString message) {
            Analysis analysis = failure(std::move(message));
            analysis.isFileUnreadable = true;
            return analysis;
        }

        Result<VisionAnalysisResult> result;
        std::optional<int> answeredStatus;
        bool isFileUnreadable = false;
    };
    // Reduces the image at `filePath`, sends it to the running server (starting it when needed) and decodes
    // the model's answer; up to three attempts with health checks and restarts in between.
    QCoro::Task<Analysis> analyzeImage(QString filePath, CancellationToken token = {});

    // Runs `prompt` over the image at `filePath` once, prepared and sent as the analysis sends its own (same
    // server, system prompt and image reduction), and returns the model's answer text unparsed: what the
    // prompt playground shows. Fails with the server's, the file's or the reply's error.
    QCoro::Task<Result<QString>> runPrompt(QString prompt, QString filePath, CancellationToken token = {});

    static const QString &analysisSystemPrompt();
    static const QString &analysisPrompt();
    static QJsonObject makeAnalysisRequestBody(const QString &prompt, const QString &base64Image,
                                               const QString &mimeType);
    // The model's answer: Ok, or a LlamaCppError message, or (body not JSON at all) a parser message with
    // `isLlamaCppError` false, which the request retries.
    struct ParsedResponse {
        Result<VisionAnalysisResult> result;
        bool isLlamaCppError = true;
    };
    static ParsedResponse parseAnalysisResponse(const QByteArray &body);
    // The answer text of a chat reply: the first choice's message content, else a top-level "content".
    static std::optional<QString> answerText(const QJsonObject &reply);
    // The text from the first "{" to the last "}", or the whole text when there is no such span.
    static QString extractJSONObject(const QString &text);

    // --- Downloads, one model at a time.
    // Progress records go to `handler` on the thread that made the service, where `context` lives, and are
    // dropped once the context is gone.
    QCoro::Task<void> setDownloadProgressHandler(QObject *context,
                                                 std::function<void(DownloadProgress)> handler);
    QCoro::Task<std::optional<QString>> downloadingModelId();
    // Downloads the model's missing files (each streamed to "<file>.part" and renamed when complete). A
    // cancelled or superseded download ends with CancellationError; files already complete stay.
    QCoro::Task<VoidResult> downloadModel(QString modelId);
    QCoro::Task<void> cancelDownload();
    // Stops the server first when it serves this model; repairs the selection afterwards.
    QCoro::Task<VoidResult> deleteModel(QString modelId);

private:
    QCoro::Task<VoidResult> startNow(CancellationToken token);
    QCoro::Task<void> prestartNow();
    QCoro::Task<VoidResult> waitForStartInProgress(bool announce, CancellationToken token);
    QCoro::Task<VoidResult> ensureHealthyNow(QString reason, std::chrono::milliseconds timeout,
                                             CancellationToken token);
    QCoro::Task<bool> probeHealth(std::chrono::milliseconds timeout);
    QCoro::Task<void> stopNow();
    QStringList launchArguments(const QString &modelId, const QString &modelFile, int port) const;

    void handleServerExit(const LlamaServerExitNote &note);
    // Tells the followers whether a server runs, when that changed since they were last told or `always`.
    void announceServerState(bool always = false);
    void applyCrashLoopGuard(const ServerExit &exit);
    QString stateSummary() const;
    void printDiagnostics(const QString &label) const;

    // Remembers the request about to be sent, for the crash report: the file, the prepared image's size in
    // KB, its Base64 length and the launch profile.
    void noteVisionRequest(const QString &fileName, qsizetype preparedSize, qsizetype base64Length);
    QCoro::Task<Analysis> analyzeNow(QString filePath, CancellationToken token);
    QCoro::Task<Result<QString>> runPromptNow(QString prompt, QString filePath, CancellationToken token);

    QCoro::Task<VoidResult> downloadNow(QString modelId);

    const InferenceEnvironment m_environment;
    const ModelStore m_models;

    // Everything below is touched on the actor's thread only.
    LlamaServerSupervisor m_server;
    std::optional<QString> m_lastServerExitSummary;
    std::optional<QString> m_lastVisionRequestContext;
    VisionServerLaunchProfile m_launchProfile = VisionServerLaunchProfile::defaultFast;
    QList<QDateTime> m_unexpectedKillTimestamps;
    struct ServerStateFollower {
        QPointer<QObject> context;
        std::function<void(bool)> handler;
    };
    QList<ServerStateFollower> m_serverStateFollowers;
    bool m_announcedRunning = false;
    QObject m_followerRelay; // of the thread that made the service; posting to it changes nothing here

    ModelDownloadFlow m_downloads;

    ActorExecutor m_actor{QStringLiteral("LlamaCppService")}; // last member: stops before the state goes
};

} // namespace tarvel
