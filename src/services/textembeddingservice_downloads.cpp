/*
 * Passes download requests to m_downloads on the actor's thread. Only downloading needs a step of
 * its own, which turns a model id into a plan; the other calls go straight through.
 */
#include "services/textembeddingservice.h"

namespace tarvel {

QCoro::Task<void>
TextEmbeddingService::setDownloadProgressHandler(QObject *context,
                                                 std::function<void(DownloadProgress)> handler) {
    // The QPointer is made before the hop to the actor, so a context destroyed in the meantime
    // reads as null instead of dangling.
    return m_actor.call([this, guard = QPointer<QObject>(context), handler] {
        m_downloads.setProgressHandler(guard, handler);
    });
}

QCoro::Task<std::optional<QString>> TextEmbeddingService::downloadingModelId() {
    return m_actor.call([this] { return m_downloads.downloadingModelId(); });
}

QCoro::Task<VoidResult> TextEmbeddingService::downloadModel(QString modelId) {
    return m_actor.call(&TextEmbeddingService::downloadNow, this, std::move(modelId));
}

QCoro::Task<void> TextEmbeddingService::cancelDownload() {
    // Can run while downloadNow is waiting, because the actor interleaves calls at each wait.
    return m_actor.call([this] { m_downloads.cancel(); });
}

QCoro::Task<VoidResult> TextEmbeddingService::deleteModel(QString modelId) {
    return m_actor.call(&ModelDownloadFlow::remove, &m_downloads, std::move(modelId));
}

QCoro::Task<VoidResult> TextEmbeddingService::downloadNow(QString modelId) {
    // An unknown id ends here, before m_downloads is touched.
    const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId);
    if (!model)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::modelNotFound, modelId);
    // Its console lines name the model by its id.
    ModelDownloadPlan plan{model->id, model->id, model->huggingFaceRepo, QStringList{model->modelFile}, {}};
    QCoro::Task<VoidResult> downloading = m_downloads.download(std::move(plan));
    co_return co_await std::move(downloading);
}

} // namespace tarvel
