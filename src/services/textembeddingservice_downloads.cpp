#include "services/textembeddingservice.h"

#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "services/modeldownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace tarvel {

QCoro::Task<void>
TextEmbeddingService::setDownloadProgressHandler(QObject *context,
                                                 std::function<void(DownloadProgress)> handler) {
    return m_actor.call([this, guard = QPointer<QObject>(context), handler] {
        m_progressContext = guard;
        m_progressHandler = handler;
    });
}

QCoro::Task<std::optional<QString>> TextEmbeddingService::downloadingModelId() {
    return m_actor.call([this] { return m_downloadingModelId; });
}

QCoro::Task<VoidResult> TextEmbeddingService::downloadModel(QString modelId) {
    return m_actor.call(&TextEmbeddingService::downloadNow, this, std::move(modelId));
}

QCoro::Task<void> TextEmbeddingService::cancelDownload() {
    return m_actor.call([this] { cancelDownloadNow(); });
}

QCoro::Task<VoidResult> TextEmbeddingService::deleteModel(QString modelId) {
    return m_actor.call(&TextEmbeddingService::deleteNow, this, std::move(modelId));
}

bool TextEmbeddingService::isDownloadCurrent(const QString &modelId, const QUuid &token) const {
    return m_downloadingModelId == modelId && m_downloadOperationToken == token;
}

QCoro::Task<VoidResult> TextEmbeddingService::downloadNow(QString modelId) {
    const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId);
    if (!model)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::modelNotFound, modelId);
    if (m_downloadingModelId)
        co_return TextEmbeddingError::fail(
            TextEmbeddingError::Kind::downloadFailed,
            QStringLiteral("Another embedding model download is already in progress"));
    if (m_models.isModelDownloaded(modelId)) {
        Console::print(QStringLiteral("ℹ️ Embedding model already downloaded: ") + modelId);
        if (!m_models.storedSelectedModelId())
            m_models.storeSelection(modelId);
        co_return success();
    }
    const QUuid token = QUuid::createUuid();
    m_downloadOperationToken = token;
    m_downloadingModelId = modelId;
    m_activeTransfer = CancellationToken();
    const CancellationToken transfer = m_activeTransfer;
    const auto endOperation = [this, modelId, token] {
        // A cancel followed at once by a new download: this late end leaves the new one's marks.
        if (isDownloadCurrent(modelId, token)) {
            m_downloadingModelId.reset();
            m_activeTransfer = CancellationToken();
        }
    };
    if (!QDir().mkpath(m_models.modelFolder(modelId))) {
        endOperation();
        co_return VoidResult::failure(QStringLiteral("Could not create the folder ") +
                                      m_models.modelFolder(modelId));
    }

    const QUrl url =
        ModelDownloader::fileUrl(m_environment.modelHub, model->huggingFaceRepo, model->modelFile);
    if (!url.isValid()) {
        endOperation();
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::downloadFailed,
                                           QStringLiteral("Invalid URL: ") + url.toString());
    }
    Console::print(QStringLiteral("📥 Downloading embedding model: ") + model->modelFile +
                   QStringLiteral(" from ") + model->huggingFaceRepo);
    const auto progress = [this, modelId, token, fileName = model->modelFile](qint64 written,
                                                                              qint64 expected) {
        if (!isDownloadCurrent(modelId, token) || !m_progressHandler || !m_progressContext)
            return;
        QMetaObject::invokeMethod(
            m_progressContext.data(),
            [handler = m_progressHandler, record = DownloadProgress{modelId, written, expected, fileName}] {
                handler(record);
            },
            Qt::QueuedConnection);
    };
    bool cancelled = false;
    DownloadOutcome outcome;
    try {
        const QString destination = m_models.filePath(modelId, model->modelFile);
        outcome = co_await ModelDownloader::download(url, destination, progress, transfer);
    } catch (const CancellationError &) {
        cancelled = true;
    }
    endOperation();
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

void TextEmbeddingService::cancelDownloadNow() {
    if (m_downloadingModelId)
        Console::print(QStringLiteral("🛑 Cancelling embedding model download in service: ") +
                       *m_downloadingModelId);
    else
        Console::print(QStringLiteral("ℹ️ Cancel requested but no active embedding model download task"));
    m_downloadOperationToken = QUuid::createUuid();
    m_activeTransfer.cancel();
    m_activeTransfer = CancellationToken();
    m_downloadingModelId.reset();
}

QCoro::Task<VoidResult> TextEmbeddingService::deleteNow(QString modelId) {
    if (m_downloadingModelId == modelId)
        cancelDownloadNow();
    if (m_server.currentModelId() == modelId) {
        Console::print(
            QStringLiteral(
                "🛑 Deleted embedding model is active; stopping embedding server before removal: ") +
            modelId);
        co_await stopNow();
    }
    // Only catalogue ids name a folder: any other text could reach outside the models folder.
    const QString folder = m_models.modelFolder(modelId);
    if (EmbeddingModel::find(modelId) && QFileInfo::exists(folder)) {
        if (!QDir(folder).removeRecursively())
            co_return VoidResult::failure(QStringLiteral("Could not remove ") + folder);
        Console::print(QStringLiteral("🗑️ Deleted embedding model: ") + modelId);
    }
    if (m_models.storedSelectedModelId() == modelId)
        m_models.removeSelection();
    co_return success();
}

} // namespace tarvel
