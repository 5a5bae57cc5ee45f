/*
 * Keeps the marks of the running download so that a cancel takes effect at once, while the
 * superseded coroutine is still winding down. begin() hands out the model id, a fresh UUID and a
 * cancellation token; isCurrent() compares the first two, and end() clears the marks only while
 * they still match.
 */
#include "services/modeldownloadtracker.h"

#include "platform/console.h"
#include "platform/threadhandoff.h"

namespace tarvel {

ModelDownloadTracker::ModelDownloadTracker(QString modelKind)
    : m_modelKind(std::move(modelKind)) {}

void ModelDownloadTracker::setProgressHandler(QPointer<QObject> context,
                                              std::function<void(DownloadProgress)> handler) {
    m_progressContext = std::move(context);
    m_progressHandler = std::move(handler);
}

ModelDownloadTracker::Operation ModelDownloadTracker::begin(const QString &modelId) {
    m_operationToken = QUuid::createUuid();
    m_downloadingModelId = modelId;
    m_activeTransfer = CancellationToken();
    return Operation{modelId, m_operationToken, m_activeTransfer};
}

// The id alone would not do: after a cancel the same model may be downloading again, and only the
// UUID differs.
bool ModelDownloadTracker::isCurrent(const Operation &operation) const {
    return m_downloadingModelId == operation.modelId && m_operationToken == operation.token;
}

void ModelDownloadTracker::end(const Operation &operation) {
    if (!isCurrent(operation))
        return;
    m_downloadingModelId.reset();
    m_activeTransfer = CancellationToken();
}

void ModelDownloadTracker::cancel() {
    if (m_downloadingModelId)
        Console::print(QStringLiteral("🛑 Cancelling %1 model download in service: ").arg(m_modelKind) +
                       *m_downloadingModelId);
    else
        Console::print(
            QStringLiteral("ℹ️ Cancel requested but no active %1 model download task").arg(m_modelKind));
    // Changed before the transfer is cancelled, so that whatever runs during cancel() already
    // finds its operation superseded.
    m_operationToken = QUuid::createUuid();
    m_activeTransfer.cancel();
    m_activeTransfer = CancellationToken();
    m_downloadingModelId.reset();
}

void ModelDownloadTracker::report(const DownloadProgress &progress) const {
    if (!m_progressHandler || !m_progressContext)
        return;
    // Context and handler are copied into the call, so a record already posted keeps its handler
    // when another is set.
    invokeQueued(&m_relay, [context = m_progressContext, handler = m_progressHandler, progress] {
        if (context)
            handler(progress);
    });
}

} // namespace tarvel
