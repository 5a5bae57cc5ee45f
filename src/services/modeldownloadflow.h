#pragma once

#include "platform/result.h"
#include "services/inferenceerror.h"
#include "services/modeldownloadtracker.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tarvel {

class LlamaServerSupervisor;
class ModelStore;

// The words one inference service uses for its model downloads and deletions in console lines and errors.
struct ModelDownloadTexts {
    QString modelKind;         // names the catalogue in the lines of a cancel ("vision", "embedding")
    QString alreadyInProgress; // why a download fails while another one runs
    QString alreadyDownloaded; // followed by the model's name
    QString downloading;       // followed by the file name, " from " and the repository
    QString fileDownloaded;    // followed by the file name
    QString httpErrorLine;     // %1: the status; printed before an HTTP failure unless empty
    QString httpError;         // why an HTTP failure failed; a "%1" in it stands for the status
    QString cancelled;         // followed by the model id
    QString modelDownloaded;   // followed by the model's name
    QString stoppingServer;    // followed by the model id: a deletion stops the server that serves it
    QString deleted;           // followed by the model id
};

// How one service's downloads and deletions treat its stored selection and a download under way.
struct ModelDownloadRules {
    // A download, or a request for a model already downloaded, selects its model when none is selected.
    bool downloadSelectsWhenNoneSelected = false;
    // Deleting the selected model selects the first model left; otherwise the selection is removed.
    bool deletionSelectsFirstLeft = false;
    // Deleting the model being downloaded cancels its download first.
    bool deletionCancelsItsDownload = false;
};

// What one download fetches.
struct ModelDownloadPlan {
    QString modelId;
    QString modelName;  // in console lines
    QString repository; // owner/name on the model hub
    QStringList files;  // in download order, weights first
    // The model's size as the catalogue estimates it. With it, progress counts over all files and never
    // below the estimate, from a record at 0 before the first transfer to one that shows completion
    // after the last; without it, each transfer's own counts go out as they come.
    std::optional<qint64> estimatedBytes;
};

// The model downloads and deletions of one inference service, one model at a time: each file of the
// plan not yet present is streamed from the model hub into the model's folder (files already complete
// stay, so a later download skips them), with progress records, cancellation and the service's own
// words and selection rules. Lives inside the service and is touched on its actor's thread only.
class ModelDownloadFlow final {
public:
    // `models` and `server` must outlive the flow.
    ModelDownloadFlow(InferenceService service, const ModelStore &models, LlamaServerSupervisor &server,
                      QUrl hub, ModelDownloadTexts texts, ModelDownloadRules rules);
    Q_DISABLE_COPY_MOVE(ModelDownloadFlow)

    // Progress records go to `handler` on the thread that made the service, where `context` lives, and are
    // dropped once the context is gone.
    void setProgressHandler(QPointer<QObject> context, std::function<void(DownloadProgress)> handler);
    const std::optional<QString> &downloadingModelId() const { return m_tracker.downloadingModelId(); }
    // Cancels the running transfer: its download ends with CancellationError.
    void cancel() { m_tracker.cancel(); }

    // Fails with the service's downloadFailed while another download runs, or with why a file failed;
    // a cancelled or superseded download ends with CancellationError.
    QCoro::Task<VoidResult> download(ModelDownloadPlan plan);
    // Removes the model's folder, stopping the server first when it serves this model, and repairs the
    // selection. Fails only when the folder cannot be removed.
    QCoro::Task<VoidResult> remove(QString modelId);

private:
    // The size of `fileName` once it is stored (fetched unless already present), or why it failed.
    QCoro::Task<Result<qint64>> fetchFile(ModelDownloadPlan plan, ModelDownloadTracker::Operation operation,
                                          QString fileName, qint64 storedBefore);
    void selectIfNoneSelected(const QString &modelId) const;

    const InferenceService m_service;
    const ModelStore &m_models;
    LlamaServerSupervisor &m_server;
    const QUrl m_hub;
    const ModelDownloadTexts m_texts;
    const ModelDownloadRules m_rules;
    ModelDownloadTracker m_tracker;
};

} // namespace tarvel
