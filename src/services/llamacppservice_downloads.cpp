/*
 * Passes requests about model downloads through the service's actor to the download flow. A
 * download looks its id up first, turns the model found into a plan and returns the flow's own
 * result.
 */
#include "services/llamacppservice.h"

namespace tarvel {

namespace {

constexpr double bytesPerGiB = 1073741824.0;

} // namespace

QCoro::Task<void> LlamaCppService::setDownloadProgressHandler(QObject *context,
                                                              std::function<void(DownloadProgress)> handler) {
    // QPointer turns null if the context is destroyed before the actor gets to this call, where a
    // raw pointer would dangle.
    return m_actor.call([this, guard = QPointer<QObject>(context), handler] {
        m_downloads.setProgressHandler(guard, handler);
    });
}

QCoro::Task<std::optional<QString>> LlamaCppService::downloadingModelId() {
    return m_actor.call([this] { return m_downloads.downloadingModelId(); });
}

QCoro::Task<VoidResult> LlamaCppService::downloadModel(QString modelId) {
    return m_actor.call(&LlamaCppService::downloadNow, this, std::move(modelId));
}

QCoro::Task<void> LlamaCppService::cancelDownload() {
    return m_actor.call([this] { m_downloads.cancel(); });
}

QCoro::Task<VoidResult> LlamaCppService::deleteModel(QString modelId) {
    return m_actor.call(&ModelDownloadFlow::remove, &m_downloads, std::move(modelId));
}

QCoro::Task<VoidResult> LlamaCppService::downloadNow(QString modelId) {
    const std::optional<VisionModel> model = VisionModel::find(modelId);
    if (!model)
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotFound, modelId);
    // Whole bytes, the fraction cut off: 2.5 GiB gives 2684354560. A size of 0 gives 1, so the
    // estimate stays above zero.
    const qint64 estimate = qMax<qint64>(1, qint64(model->sizeGB * bytesPerGiB));
    ModelDownloadPlan plan{model->id, model->name, model->huggingFaceRepo, model->files(), estimate};
    QCoro::Task<VoidResult> downloading = m_downloads.download(std::move(plan));
    co_return co_await std::move(downloading);
}

} // namespace tarvel
