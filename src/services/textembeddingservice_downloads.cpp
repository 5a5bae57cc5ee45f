#include "services/textembeddingservice.h"

#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "services/modeldownloader.h"

#include <QDir>

namespace tarvel {

QCoro::Task<void>
TextEmbeddingService::setDownloadProgressHandler(QObject *context,
                                                 std::function<void(DownloadProgress)> handler) {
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
    return m_actor.call([this] { m_downloads.cancel(); });
}

QCoro::Task<VoidResult> TextEmbeddingService::deleteModel(QString modelId) {
    return m_actor.call(&TextEmbeddingService::deleteNow, this, std::move(modelId));
}

QCoro::Task<VoidResult> TextEmbeddingService::downloadNow(QString modelId) {
    const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId);
    if (!model)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::modelNotFound, modelId);
    if (m_downloads.downloadingModelId())
        co_return TextEmbeddingError::fail(
            TextEmbeddingError::Kind::downloadFailed,
            QStringLiteral("Another embedding model download is already in progress"));
    if (m_models.isModelDownloaded(modelId)) {
        Console::print(QStringLiteral("ℹ️ Embedding model already downloaded: ") + modelId);
        if (!m_models.storedSelectedModelId())
            m_models.storeSelection(modelId);
        co_return success();
    }
    const ModelDownloadTracker::Operation operation = m_downloads.begin(modelId);
    if (!QDir().mkpath(m_models.modelFolder(modelId))) {
        m_downloads.end(operation);
        co_return VoidResult::failure(QStringLiteral("Could not create the folder ") +
                                      m_models.modelFolder(modelId));
    }

    const QUrl url =
        ModelDownloader::fileUrl(m_environment.modelHub, model->huggingFaceRepo, model->modelFile);
    if (!url.isValid()) {
        m_downloads.end(operation);
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::downloadFailed,
                                           QStringLiteral("Invalid URL: ") + url.toString());
    }
    Console::print(QStringLiteral("📥 Downloading embedding model: ") + model->modelFile +
                   QStringLiteral(" from ") + model->huggingFaceRepo);
    const auto progress = [this, operation, fileName = model->modelFile](qint64 written, qint64 expected) {
        if (m_downloads.isCurrent(operation))
            m_downloads.report(DownloadProgress{operation.modelId, written, expected, fileName});
    };
    bool cancelled = false;
    DownloadOutcome outcome;
    try {
        const QString destination = m_models.filePath(modelId, model->modelFile);
        outcome = co_await ModelDownloader::download(url, destination, progress, operation.transfer);
    } catch (const CancellationError &) {
        cancelled = true;
    }
    m_downloads.end(operation);
    if (cancelled) {
        Console::print(QStringLiteral("🛑 Embedding model download operation cancelled: ") + modelId);
        throw CancellationError();
    }
    if (outcome.httpStatus) {
        Console::print(
            QStringLiteral("⚠️ Embedding model download HTTP error: %1").arg(*outcome.httpStatus));
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::downloadFailed,
                                           QStringLiteral("HTTP %1").arg(*outcome.httpStatus));
    }
    if (!outcome.ok())
        co_return VoidResult::failure(outcome.error);
    Console::print(QStringLiteral("✅ Downloaded embedding model: ") + model->modelFile);
    if (!m_models.storedSelectedModelId())
        m_models.storeSelection(modelId);
    Console::print(QStringLiteral("✅ Embedding model downloaded: ") + modelId);
    co_return success();
}

QCoro::Task<VoidResult> TextEmbeddingService::deleteNow(QString modelId) {
    if (m_downloads.downloadingModelId() == modelId)
        m_downloads.cancel();
    if (m_server.currentModelId() == modelId) {
        Console::print(
            QStringLiteral(
                "🛑 Deleted embedding model is active; stopping embedding server before removal: ") +
            modelId);
        co_await stopNow();
    }
    const Result<bool> removed = m_models.removeModelFolder(modelId);
    if (!removed)
        co_return VoidResult::failure(removed.error());
    if (*removed)
        Console::print(QStringLiteral("🗑️ Deleted embedding model: ") + modelId);
    if (m_models.storedSelectedModelId() == modelId)
        m_models.removeSelection();
    co_return success();
}

} // namespace tarvel
