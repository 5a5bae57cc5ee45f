#include "services/llamacppservice.h"

#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "services/modeldownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace tarvel {

namespace {

constexpr double bytesPerGiB = 1073741824.0;

} // namespace

QCoro::Task<void> LlamaCppService::setDownloadProgressHandler(QObject *context,
                                                              std::function<void(DownloadProgress)> handler) {
    return m_actor.call([this, guard = QPointer<QObject>(context), handler] {
        m_progressContext = guard;
        m_progressHandler = handler;
    });
}

QCoro::Task<std::optional<QString>> LlamaCppService::downloadingModelId() {
    return m_actor.call([this] { return m_downloadingModelId; });
}

QCoro::Task<VoidResult> LlamaCppService::downloadModel(QString modelId) {
    return m_actor.call(&LlamaCppService::downloadNow, this, std::move(modelId));
}

QCoro::Task<void> LlamaCppService::cancelDownload() {
    return m_actor.call([this] { cancelDownloadNow(); });
}

QCoro::Task<VoidResult> LlamaCppService::deleteModel(QString modelId) {
    return m_actor.call(&LlamaCppService::deleteNow, this, std::move(modelId));
}

void LlamaCppService::reportProgress(const DownloadProgress &progress) const {
    if (!m_progressHandler || !m_progressContext)
        return;
    QMetaObject::invokeMethod(
        m_progressContext.data(), [handler = m_progressHandler, progress] { handler(progress); },
        Qt::QueuedConnection);
}

bool LlamaCppService::isDownloadCurrent(const QString &modelId, const QUuid &token) const {
    return m_downloadingModelId == modelId && m_downloadOperationToken == token;
}

QCoro::Task<VoidResult> LlamaCppService::downloadNow(QString modelId) {
    const std::optional<VisionModel> model = VisionModel::find(modelId);
    if (!model)
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotFound, modelId);
    if (m_downloadingModelId)
        co_return LlamaCppError::fail(LlamaCppError::Kind::downloadFailed,
                                      QStringLiteral("Another model download is already in progress"));
    if (m_models.isModelDownloaded(modelId)) {
        Console::print(QStringLiteral("ℹ️ Model already downloaded: ") + model->name);
        co_return success();
    }
    const QUuid token = QUuid::createUuid();
    m_downloadOperationToken = token;
    m_downloadingModelId = modelId;
    m_activeTransfer = CancellationToken();
    const CancellationToken transfer = m_activeTransfer;
    if (!QDir().mkpath(m_models.modelFolder(modelId))) {
        m_downloadingModelId.reset();
        co_return VoidResult::failure(QStringLiteral("Could not create the folder ") +
                                      m_models.modelFolder(modelId));
    }

    const QStringList plan = model->files();
    const qint64 totalModelBytes = qMax<qint64>(1, qint64(model->sizeGB * bytesPerGiB));
    reportProgress(DownloadProgress{modelId, 0, totalModelBytes, plan.first()});
    qint64 accumulated = 0;
    std::optional<QString> error;
    bool cancelled = false;
    try {
        for (const QString &fileName : plan) {
            if (!isDownloadCurrent(modelId, token))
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
                const auto progress = [this, modelId, token, base, totalModelBytes,
                                       fileName](qint64 written, qint64 expected) {
                    if (!isDownloadCurrent(modelId, token))
                        return;
                    const qint64 overall = base + qMax<qint64>(written, 0);
                    const qint64 fileTotal = expected >= 1 ? expected : 1;
                    const qint64 total = qMax(qMax(base + fileTotal, totalModelBytes), overall);
                    reportProgress(DownloadProgress{modelId, overall, total, fileName});
                };
                const DownloadOutcome outcome =
                    co_await ModelDownloader::download(url, destination, progress, transfer);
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
            reportProgress(DownloadProgress{modelId, qMax<qint64>(accumulated, 0),
                                            qMax(accumulated, totalModelBytes), fileName});
        }
    } catch (const CancellationError &) {
        cancelled = true;
    }

    // A cancel followed at once by a new download: the old operation's late end leaves the new one's marks.
    if (isDownloadCurrent(modelId, token)) {
        m_downloadingModelId.reset();
        m_activeTransfer = CancellationToken();
    }
    if (cancelled) {
        Console::print(QStringLiteral("🛑 Vision model download operation cancelled: ") + modelId);
        throw CancellationError();
    }
    if (error)
        co_return VoidResult::failure(*error);
    const qint64 complete = qMax(accumulated, totalModelBytes);
    reportProgress(DownloadProgress{modelId, complete, complete, model->modelFile});
    Console::print(QStringLiteral("✅ Model downloaded: ") + model->name);
    co_return success();
}

void LlamaCppService::cancelDownloadNow() {
    if (m_downloadingModelId)
        Console::print(QStringLiteral("🛑 Cancelling vision model download in service: ") +
                       *m_downloadingModelId);
    else
        Console::print(QStringLiteral("ℹ️ Cancel requested but no active vision model download task"));
    m_downloadOperationToken = QUuid::createUuid();
    m_activeTransfer.cancel();
    m_activeTransfer = CancellationToken();
    m_downloadingModelId.reset();
}

QCoro::Task<VoidResult> LlamaCppService::deleteNow(QString modelId) {
    if (m_server.currentModelId() == modelId) {
        Console::print(QStringLiteral("🛑 Deleted model is active; stopping server before removal: ") +
                       modelId);
        co_await stopNow();
    }
    // Only catalogue ids name a folder: any other text could reach outside the models folder.
    const QString folder = m_models.modelFolder(modelId);
    if (VisionModel::find(modelId) && QFileInfo::exists(folder)) {
        if (!QDir(folder).removeRecursively())
            co_return VoidResult::failure(QStringLiteral("Could not remove ") + folder);
        Console::print(QStringLiteral("🗑️ Deleted model: ") + modelId);
    }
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
