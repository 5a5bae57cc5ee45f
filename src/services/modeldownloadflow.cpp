/*
 * Runs a model's download file by file, and its deletion, keeping the tracker, the disk and the
 * stored selection in step. download() marks an operation in the tracker, fetchFile() returns the
 * size of each file, and the running sum is the base for the next file's progress. Other calls can
 * come in at a co_await, so the operation taken at the start is what tells a superseded coroutine
 * from the current one. Failures travel as results and cancellation as an exception, and both pass
 * the tracker's end() first once an operation has begun.
 */
#include "services/modeldownloadflow.h"

#include "platform/cancellationerror.h"
#include "platform/console.h"
#include "services/llamaserversupervisor.h"
#include "services/modeldownloader.h"
#include "services/modelstore.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {

// The record of a transfer that has written `written` of `expected` bytes (-1: unknown) of `fileName`,
// after `storedBefore` bytes of the model's earlier files.
DownloadProgress transferProgress(const ModelDownloadPlan &plan, const QString &fileName, qint64 storedBefore,
                                  qint64 written, qint64 expected) {
    // Without an estimate the counts are those of the single file, so they start again with the
    // next one.
    if (!plan.estimatedBytes)
        return DownloadProgress{plan.modelId, written, expected, fileName};
    const qint64 overall = storedBefore + qMax<qint64>(written, 0);
    const qint64 fileTotal = expected >= 1 ? expected : 1;
    // The total never falls below the bytes already counted. With 900 stored before, 50 of 200
    // written and an estimate of 1000, the record says 950 of 1100; with the length unknown (-1)
    // it says 950 of 1000.
    const qint64 total = qMax(qMax(storedBefore + fileTotal, *plan.estimatedBytes), overall);
    return DownloadProgress{plan.modelId, overall, total, fileName};
}

} // namespace

// m_tracker is built from the member m_texts, since the parameter has been moved from by then;
// m_texts must therefore stay declared before m_tracker.
ModelDownloadFlow::ModelDownloadFlow(InferenceService service, const ModelStore &models,
                                     LlamaServerSupervisor &server, QUrl hub, ModelDownloadTexts texts,
                                     ModelDownloadRules rules)
    : m_service(service)
    , m_models(models)
    , m_server(server)
    , m_hub(std::move(hub))
    , m_texts(std::move(texts))
    , m_rules(rules)
    , m_tracker(m_texts.modelKind) {}

void ModelDownloadFlow::setProgressHandler(QPointer<QObject> context,
                                           std::function<void(DownloadProgress)> handler) {
    m_tracker.setProgressHandler(std::move(context), std::move(handler));
}

QCoro::Task<VoidResult> ModelDownloadFlow::download(ModelDownloadPlan plan) {
    // No co_await lies between this check and begin(), so two calls on the one thread cannot both
    // get past it.
    if (m_tracker.downloadingModelId())
        co_return inferenceFailure(m_service, InferenceErrorKind::downloadFailed, m_texts.alreadyInProgress);
    if (m_models.isModelDownloaded(plan.modelId)) {
        Console::print(m_texts.alreadyDownloaded + plan.modelName);
        selectIfNoneSelected(plan.modelId);
        co_return success();
    }
    const ModelDownloadTracker::Operation operation = m_tracker.begin(plan.modelId);
    const QString folder = m_models.modelFolder(plan.modelId);
    if (!QDir().mkpath(folder)) {
        m_tracker.end(operation);
        co_return VoidResult::failure(QStringLiteral("Could not create the folder ") + folder);
    }

    // first() needs a plan with at least one file.
    if (plan.estimatedBytes)
        m_tracker.report(DownloadProgress{plan.modelId, 0, *plan.estimatedBytes, plan.files.first()});
    qint64 stored = 0;
    std::optional<QString> error;
    bool cancelled = false;
    try {
        for (const QString &fileName : std::as_const(plan.files)) {
            // A cancel between two files has no transfer to abort. This test ends the loop even
            // when the next file is already on disk and fetchFile() would never look at the token.
            if (!m_tracker.isCurrent(operation))
                throw CancellationError();
            QCoro::Task<Result<qint64>> fetching = fetchFile(plan, operation, fileName, stored);
            const Result<qint64> fetched = co_await std::move(fetching);
            if (!fetched) {
                // Files stored before the failure stay in the folder, and a new attempt skips
                // them.
                error = fetched.error();
                break;
            }
            stored += *fetched;
            // Skipped files send no transfer progress, so this record is what makes them count:
            // 700 stored of an estimated 1000 shows as 700 of 1000.
            if (plan.estimatedBytes)
                m_tracker.report(DownloadProgress{plan.modelId, qMax<qint64>(stored, 0),
                                                  qMax(stored, *plan.estimatedBytes), fileName});
        }
    } catch (const CancellationError &) {
        // Only noted here, so that the one end() below serves success, failure and cancellation
        // alike.
        cancelled = true;
    }

    m_tracker.end(operation);
    if (cancelled) {
        Console::print(m_texts.cancelled + plan.modelId);
        throw CancellationError();
    }
    if (error)
        co_return VoidResult::failure(*error);
    // Both counts are the same number, so the progress ends full even when the estimate was too
    // high: 980 stored against 1000 gives 1000 of 1000.
    if (plan.estimatedBytes) {
        const qint64 complete = qMax(stored, *plan.estimatedBytes);
        m_tracker.report(DownloadProgress{plan.modelId, complete, complete, plan.files.first()});
    }
    selectIfNoneSelected(plan.modelId);
    Console::print(m_texts.modelDownloaded + plan.modelName);
    co_return success();
}

QCoro::Task<Result<qint64>> ModelDownloadFlow::fetchFile(ModelDownloadPlan plan,
                                                         ModelDownloadTracker::Operation operation,
                                                         QString fileName, qint64 storedBefore) {
    const QString destination = m_models.filePath(plan.modelId, fileName);
    // Existence is enough, because the downloader gives a file this name only after its transfer
    // has completed.
    if (QFileInfo::exists(destination)) {
        Console::print(QStringLiteral("⏭️ Skipping already downloaded file: ") + fileName);
        co_return QFileInfo(destination).size();
    }
    const QUrl url = ModelDownloader::fileUrl(m_hub, plan.repository, fileName);
    if (!url.isValid())
        co_return inferenceFailure<qint64>(m_service, InferenceErrorKind::downloadFailed,
                                           QStringLiteral("Invalid URL: ") + url.toString());
    Console::print(m_texts.downloading + fileName + QStringLiteral(" from ") + plan.repository);
    // Everything but the flow itself is captured by value. The isCurrent() test keeps late counts
    // of a superseded transfer out of a newer download's records.
    const auto progress = [this, plan, operation, fileName, storedBefore](qint64 written, qint64 expected) {
        if (m_tracker.isCurrent(operation))
            m_tracker.report(transferProgress(plan, fileName, storedBefore, written, expected));
    };
    QCoro::Task<DownloadOutcome> transfer =
        ModelDownloader::download(url, destination, progress, operation.transfer);
    const DownloadOutcome outcome = co_await std::move(transfer);
    // Looked at before ok(), so that the service's own wording replaces the downloader's plain
    // text such as "HTTP 404".
    if (outcome.httpStatus) {
        const QString status = QString::number(*outcome.httpStatus);
        if (!m_texts.httpErrorLine.isEmpty())
            Console::print(QString(m_texts.httpErrorLine).arg(status));
        // replace() leaves a text without "%1" as it is, where arg() would log a warning.
        co_return inferenceFailure<qint64>(m_service, InferenceErrorKind::downloadFailed,
                                           QString(m_texts.httpError).replace(QStringLiteral("%1"), status));
    }
    if (!outcome.ok())
        co_return Result<qint64>::failure(outcome.error);
    Console::print(m_texts.fileDownloaded + fileName);
    co_return *outcome.storedBytes;
}

QCoro::Task<VoidResult> ModelDownloadFlow::remove(QString modelId) {
    // With no download running the optional is empty and equals no id, so nothing is cancelled.
    if (m_rules.deletionCancelsItsDownload && m_tracker.downloadingModelId() == modelId)
        m_tracker.cancel();
    if (m_server.currentModelId() == modelId) {
        Console::print(m_texts.stoppingServer + modelId);
        co_await m_server.stop();
    }
    const Result<bool> removed = m_models.removeModelFolder(modelId);
    // Returning here leaves the selection on the model whose folder could not be removed.
    if (!removed)
        co_return VoidResult::failure(removed.error());
    // False means there was no folder to remove. That is still a success, and the selection below
    // is repaired all the same.
    if (*removed)
        Console::print(m_texts.deleted + modelId);
    if (m_models.storedSelectedModelId() == modelId) {
        // The list is read from the disk after the removal, so the deleted model is not in it:
        // deleting a from a, b and c selects b.
        const QStringList left = m_rules.deletionSelectsFirstLeft ? m_models.downloadedModels() : QStringList();
        if (left.isEmpty())
            m_models.removeSelection();
        else
            m_models.storeSelection(left.first());
    }
    co_return success();
}

// Any stored id counts as a selection, even one whose model is no longer on disk, and is left
// alone.
void ModelDownloadFlow::selectIfNoneSelected(const QString &modelId) const {
    if (m_rules.downloadSelectsWhenNoneSelected && !m_models.storedSelectedModelId())
        m_models.storeSelection(modelId);
}

} // namespace tarvel
