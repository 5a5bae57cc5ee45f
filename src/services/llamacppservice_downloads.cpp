#include "services/llamacppservice.h"

#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "services/modeldownloader.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {

constexpr double bytesPerGiB = 1073741824.0;

} // namespace

QCoro::Task<void> LlamaCppService::setDownloadProgressHandler(QObject *context,
                                                              std::function<void(DownloadProgress)> handler) {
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
    return m_actor.call(&LlamaCppService::deleteNow, this, std::move(modelId));
}

QCoro::Task<VoidResult> LlamaCppService::downloadNow(QString modelId) {
    const std::optional<VisionModel> model = VisionModel::find(modelId);
    if (!model)
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotFound, modelId);
    if (m_downloads.downloadingModelId())
        co_return LlamaCppError::fail(LlamaCppError::Kind::downloadFailed,
                                      QStringLiteral("Another model download is already in progress"));
    if (m_models.isModelDownloaded(modelId)) {
        Console::print(QStringLiteral("ℹ️ Model already downloaded: ") + model->name);
        co_return success();
    }
    const ModelDownloadTracker::Operation operation = m_downloads.begin(modelId);
    if (!QDir().mkpath(m_models.modelFolder(modelId))) {
        m_downloads.end(operation);
        co_return VoidResult::failure(QStringLiteral("Could not create the folder ") +
                                      m_models.modelFolder(modelId));
    }

    const QStringList plan = model->files();
    const qint64 totalModelBytes = qMax<qint64>(1, qint64(model->sizeGB * bytesPerGiB));
    m_downloads.report(DownloadProgress{modelId, 0, totalModelBytes, plan.first()});
    qint64 accumulated = 0;
    std::optional<QString> error;
    bool cancelled = false;
    try {
        for (const QString &fileName : plan) {
            if (!m_downloads.isCurrent(operation))
                throw CancellationError();
            const QString destination = m_models.filePath(modelId, fileName);
            if (QFileInfo::exists(destination)) {
                Console::print(QStringLiteral("⏭️ Skipping already downloaded file: ") + fileName);
                accumulated += QFileInfo(destination).size();
            } else {
                const QUrl url =
                    ModelDownloader::fileUrl(m_environment.modelHub, model->huggingFaceRepo, fileName);
                if (!url.isValid()) {
                    error = LlamaCppError{LlamaCppError::Kind::downloadFailed,
                                          QStringLiteral("Invalid URL: ") + url.toString()}
                                .message();
                    break;
                }
                Console::print(QStringLiteral("📥 Downloading: ") + fileName + QStringLiteral(" from ") +
                               model->huggingFaceRepo);
                const qint64 base = accumulated;
                const auto progress = [this, operation, base, totalModelBytes, fileName](qint64 written,
                                                                                         qint64 expected) {
                    if (!m_downloads.isCurrent(operation))
                        return;
                    const qint64 overall = base + qMax<qint64>(written, 0);
                    const qint64 fileTotal = expected >= 1 ? expected : 1;
                    const qint64 total = qMax(qMax(base + fileTotal, totalModelBytes), overall);
                    m_downloads.report(DownloadProgress{operation.modelId, overall, total, fileName});
                };
                const DownloadOutcome outcome =
                    co_await ModelDownloader::download(url, destination, progress, operation.transfer);
                if (!outcome.ok()) {
                    error = outcome.httpStatus ? LlamaCppError{LlamaCppError::Kind::downloadFailed,
                                                               QStringLiteral("HTTP error")}
                                                     .message()
                                               : outcome.error;
                    break;
                }
                Console::print(QStringLiteral("✅ Downloaded: ") + fileName);
                accumulated += *outcome.storedBytes;
            }
            m_downloads.report(DownloadProgress{modelId, qMax<qint64>(accumulated, 0),
                                                qMax(accumulated, totalModelBytes), fileName});
        }
    } catch (const CancellationError &) {
        cancelled = true;
    }

    m_downloads.end(operation);
    if (cancelled) {
        Console::print(QStringLiteral("🛑 Vision model download operation cancelled: ") + modelId);
        throw CancellationError();
    }
    if (error)
        co_return VoidResult::failure(*error);
    const qint64 complete = qMax(accumulated, totalModelBytes);
    m_downloads.report(DownloadProgress{modelId, complete, complete, model->modelFile});
    Console::print(QStringLiteral("✅ Model downloaded: ") + model->name);
    co_return success();
}

QCoro::Task<VoidResult> LlamaCppService::deleteNow(QString modelId) {
    if (m_server.currentModelId() == modelId) {
        Console::print(QStringLiteral("🛑 Deleted model is active; stopping server before removal: ") +
                       modelId);
        co_await stopNow();
    }
    const Result<bool> removed = m_models.removeModelFolder(modelId);
    if (!removed)
        co_return VoidResult::failure(removed.error());
    if (*removed)
        Console::print(QStringLiteral("🗑️ Deleted model: ") + modelId);
    if (m_models.storedSelectedModelId() == modelId) {
        const QStringList downloaded = m_models.downloadedModels();
        if (downloaded.isEmpty())
            m_models.removeSelection();
        else
            m_models.storeSelection(downloaded.first());
    }
    co_return success();
}

} // namespace tarvel
