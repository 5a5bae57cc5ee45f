#pragma once

#include "library/visionerror.h"
#include "model/visionanalysisresult.h"
#include "platform/cancellationtoken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>

namespace tarvel {

// The local vision inference server as the analysis queue uses it: which model is selected, starting and
// checking the server, analysing one image, and what to print when the queue stalls.
class VisionInferenceControl {
public:
    using Analysis = std::variant<VisionAnalysisResult, VisionError>;

    virtual ~VisionInferenceControl() = default;

    // The selected vision model when it is downloaded (else the first downloaded one); none without any.
    // Answers at once, on any thread.
    virtual std::optional<QString> resolveSelectedModelId() = 0;
    // Starts the server for the selected model (or joins a start under way) and returns once it answers
    // its health check; none on success.
    virtual QCoro::Task<std::optional<VisionError>> startServer() = 0;
    // Makes sure a healthy server runs, restarting an unresponsive one; `reason` names the caller in the
    // service's console lines. None on success.
    virtual QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString reason,
                                                                       std::chrono::milliseconds timeout) = 0;
    // Analyses the image file. A cancelled token ends the request at once with an error; the quit ends it
    // with a serverShutDown error.
    virtual QCoro::Task<Analysis> analyzeImage(QUrl imageFile, CancellationToken token) = 0;
    // One line on the server's state: running, starting, pid, model, profile, uptime, last exit.
    virtual QCoro::Task<QString> serverStateSummary() = 0;
    // The server's most recent output lines, oldest first.
    virtual QCoro::Task<QStringList> recentServerLogLines() = 0;

protected:
    VisionInferenceControl() = default;
};

} // namespace tarvel
