/*
 * Connects the analysis queue to the server service: requests are passed on, and the service's
 * textual errors come back as typed ones. Images first go through onBitmapOf, which settles the
 * file to send. An error's kind is recovered from its message alone, by comparing it with the
 * texts LlamaCppError produces, so a message reworded on the way here would lose its kind.
 */
#include "services/llamacppvisioninference.h"

#include "library/visionpicturethread.h"
#include "platform/cancellationerror.h"
#include "platform/poolrun.h"
#include "services/llamacpperror.h"
#include "services/llamacppservice.h"
#include "services/vectorimagerasterizer.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QScopeGuard>

namespace tarvel {

namespace {

// Whether `message` is the service's text for an error of this kind (any detail).
bool hasKind(const QString &message, LlamaCppError::Kind kind) {
    // The text is built with a control character as the detail, which shows where the detail sits.
    // For a text such as "Failed (X)", the message has to begin with "Failed (" and end with ")";
    // a text without a detail has to match whole.
    const QChar marker(0x1);
    const QString pattern = LlamaCppError{kind, QString(marker)}.message();
    const qsizetype at = pattern.indexOf(marker);
    if (at < 0)
        return message == pattern;
    return message.startsWith(pattern.left(at)) && message.endsWith(pattern.mid(at + 1));
}

// Reversed against VoidResult: an empty optional means success.
std::optional<VisionError> failureOf(const VoidResult &result) {
    if (result)
        return std::nullopt;
    return LlamaCppVisionInference::errorOf(result.error());
}

} // namespace

// Keeps a reference only, so the service has to outlive this object.
LlamaCppVisionInference::LlamaCppVisionInference(LlamaCppService &service)
    : m_service(service) {}

VisionError LlamaCppVisionInference::errorOf(const QString &message) {
    using Llama = LlamaCppError::Kind;
    using Vision = VisionError::Kind;
    static const std::pair<Llama, Vision> kinds[] = {
        {Llama::serverStartFailed, Vision::serverStartFailed}, {Llama::modelNotFound, Vision::modelNotFound},
        {Llama::downloadFailed, Vision::downloadFailed},       {Llama::analysisFailed, Vision::analysisFailed},
        {Llama::invalidResponse, Vision::invalidResponse},     {Llama::serverNotFound, Vision::serverNotFound},
        {Llama::modelNotDownloaded, Vision::modelNotDownloaded}, {Llama::timeout, Vision::timeout},
    };
    // The first fitting kind wins, so the table's order counts wherever two texts could both
    // match.
    for (const auto &[llama, vision] : kinds) {
        if (hasKind(message, llama))
            return VisionError{vision, message};
    }
    // Compared by its literal text, so it has to change together with that message.
    if (message == QLatin1String("llama-server is not running"))
        return VisionError{Vision::serverNotRunning, message};
    return VisionError{Vision::other, message};
}

std::optional<QString> LlamaCppVisionInference::resolveSelectedModelId() {
    return m_service.resolveSelectedModelId();
}

QCoro::Task<std::optional<VisionError>> LlamaCppVisionInference::startServer() {
    const VoidResult started = co_await m_service.startServer();
    co_return failureOf(started);
}

QCoro::Task<std::optional<VisionError>> LlamaCppVisionInference::ensureServerHealthy(QString reason,
                                                                                    std::chrono::milliseconds timeout) {
    const VoidResult healthy = co_await m_service.ensureServerHealthy(reason, timeout);
    co_return failureOf(healthy);
}

QCoro::Task<VisionInferenceControl::Analysis> LlamaCppVisionInference::analyzeImage(QUrl imageFile,
                                                                                   CancellationToken token) {
    // Asked in a statement of its own: GCC 12 destroys the captures of a lambda built inside a co_await
    // expression twice, which released the caller's token once too often.
    QCoro::Task<LlamaCppService::Analysis> analysing = onBitmapOf<LlamaCppService::Analysis>(
        imageFile.toLocalFile(),
        [this, token](const QString &bitmap) { return m_service.analyzeImage(bitmap, token); });
    // Stays empty only when the catch below swallows a cancellation at quit, which is how the code
    // after it tells a shutdown from an answer.
    std::optional<LlamaCppService::Analysis> outcome;
    try {
        outcome = co_await std::move(analysing);
    } catch (const CancellationError &) {
        // At quit the service ends every request this way; a start that a stop overtook ends so too, and
        // that analysis goes on as the caller decides.
        if (!m_service.isShuttingDown())
            throw;
    }
    if (!outcome)
        co_return VisionError::shutDown();
    const Result<VisionAnalysisResult> &analysed = outcome->result;
    if (!analysed) {
        // The message yields only the kind; the status and the unreadable-file flag are not in it
        // and are copied from the outcome.
        VisionError error = errorOf(analysed.error());
        error.answeredStatus = outcome->answeredStatus;
        error.isFileUnreadable = outcome->isFileUnreadable;
        co_return error;
    }
    co_return *analysed;
}

QCoro::Task<Result<QString>> LlamaCppVisionInference::runPrompt(QString prompt, QUrl imageFile) {
    // The prompt is captured by value because, when the image has to be drawn, this lambda may run
    // after runPrompt has returned.
    return onBitmapOf<Result<QString>>(imageFile.toLocalFile(), [this, prompt](const QString &bitmap) {
        return m_service.runPrompt(prompt, bitmap);
    });
}

// Defined here and not in the header, so only this file can instantiate it. Outcome needs a static
// failure() that takes a text.
template <typename Outcome>
QCoro::Task<Outcome> LlamaCppVisionInference::onBitmapOf(QString path,
                                                         std::function<QCoro::Task<Outcome>(QString)> send) {
    // Set only for a drawn PNG. For a bitmap it stays empty, which keeps the guard below from
    // deleting the user's own file.
    std::optional<QString> rasterised;
    if (VectorImageRasterizer::isVectorImage(path)) {
        // Drawing runs on its own pool, and awaiting it leaves the calling thread free. The lambda
        // holds a copy of the path.
        const QFuture<Result<QString>> drawing = runOnPool(
            &visionPictureThread(), [path] { return VectorImageRasterizer::rasterizeToTemporaryPNG(path); });
        const Result<QString> drawn = co_await drawing;
        if (!drawn)
            co_return Outcome::failure(QStringLiteral("Could not draw the vector image or PDF page: ") +
                                       drawn.error());
        rasterised = *drawn;
        path = *rasterised;
    }
    // Also when the sending ends with CancellationError.
    const auto removeDrawing = qScopeGuard([&rasterised] {
        if (rasterised)
            QFile::remove(*rasterised);
    });
    QCoro::Task<Outcome> sending = send(path);
    // Awaited inside this coroutine so that the guard, which runs when it ends, removes the PNG
    // only after the sending.
    co_return co_await std::move(sending);
}

QCoro::Task<QString> LlamaCppVisionInference::serverStateSummary() {
    return m_service.serverStateSummary();
}

QCoro::Task<QStringList> LlamaCppVisionInference::recentServerLogLines() {
    return m_service.recentServerLogLines(LlamaCppService::recentServerLogLimit);
}

} // namespace tarvel
