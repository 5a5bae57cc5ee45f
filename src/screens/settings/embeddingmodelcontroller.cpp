/*
 * Keeps the state behind the embedding model cards and runs downloads, cancellations and deletions
 * as coroutines on the embedding service. Public methods start the work, and results return
 * through update(). Since the controller can be destroyed during any wait, the coroutines hold a
 * QPointer to it and check that before touching members again. m_downloads tells which download
 * owns the progress marks, so a late result cannot clear those of a newer one.
 */
#include "screens/settings/embeddingmodelcontroller.h"

#include "library/soundplayer.h"
#include "platform/console.h"
#include "screens/settings/modelcardtexts.h"
#include "screens/settings/modeldownloadfollowing.h"
#include "screens/settings/serviceoutcome.h"
#include "services/textembeddingservice.h"

namespace tarvel {

namespace {

QSet<QString> downloadedSet(const TextEmbeddingService &service) {
    const QStringList ids = service.downloadedModels();
    return {ids.cbegin(), ids.cend()};
}

} // namespace

EmbeddingModelController::EmbeddingModelController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies) {}

void EmbeddingModelController::load() {
    const ModelStore &models = m_dependencies.service.models();
    const QStringList downloaded = m_dependencies.service.downloadedModels();
    // A stored choice that is no longer on disk is dropped first, and the store is then read
    // again. With "b" stored but only "a" and "c" downloaded, "b" is removed and "a" becomes the
    // choice.
    const std::optional<QString> stored = models.storedSelectedModelId();
    if (stored && !downloaded.contains(*stored))
        models.removeSelection();
    // Unlike the vision models, a downloaded embedding model becomes the choice when there is none.
    if (!models.storedSelectedModelId() && !downloaded.isEmpty())
        models.storeSelection(downloaded.first());
    update([&](EmbeddingModelState &state) { state.downloadedModels = {downloaded.cbegin(), downloaded.cend()}; });
    loadServiceState();
}

QCoro::Task<void> EmbeddingModelController::loadServiceState() {
    const QPointer<EmbeddingModelController> self(this);
    // Remembers how many downloads had begun before the wait. If the number has changed
    // afterwards, the service's answer is older than the new download's marks and must not
    // overwrite them.
    const quint64 downloadsBefore = m_downloads.begun();
    TextEmbeddingService &service = m_dependencies.service;
    const std::optional<QString> downloading = co_await service.downloadingModelId();
    if (!self)
        co_return;
    const bool downloadBegan = m_downloads.begun() != downloadsBefore;
    if (!downloadBegan) {
        // The service is busy with something other than what the state shows, so the download
        // known here gives up the marks and cannot clear them when it ends.
        if (downloading != m_state.downloadingModelId)
            m_downloads.disown();
        update([&](EmbeddingModelState &state) {
            state.downloadingModelId = downloading;
            if (!downloading)
                state.downloadProgress = 0;
        });
    }
    co_await followDownloadProgress(service, self);
    if (!self)
        co_return;
    m_serviceStateLoaded = true;
    emit serviceStateLoaded();
}

void EmbeddingModelController::applyDownloadProgress(const DownloadProgress &progress) {
    // Progress for a model other than the one marked, such as a late report after a cancel, is
    // dropped.
    if (m_state.downloadingModelId != progress.modelId)
        return;
    update([&](EmbeddingModelState &state) { state.downloadProgress = downloadFraction(progress); });
}

void EmbeddingModelController::setErrorMessage(std::optional<QString> message) {
    update([&](EmbeddingModelState &state) { state.errorMessage = std::move(message); });
}

void EmbeddingModelController::downloadModel(const QString &modelId) {
    if (m_state.downloadingModelId) {
        Console::print(QStringLiteral("ℹ️ Ignoring duplicate embedding download request while ") +
                       *m_state.downloadingModelId + QStringLiteral(" is downloading"));
        return;
    }
    // Read before the download, because afterwards the new model itself would be in the set.
    const bool wasEmpty = m_state.downloadedModels.isEmpty();
    const quint64 download = m_downloads.begin();
    update([&](EmbeddingModelState &state) {
        state.downloadingModelId = modelId;
        state.downloadProgress = 0;
        state.errorMessage.reset();
    });
    runDownload(modelId, download, wasEmpty);
}

// The id is taken by value because the coroutine outlives the caller's reference. Service and
// sounds are bound to locals before the wait so that a finished download is still stored as the
// choice and announced when the controller is gone.
QCoro::Task<void> EmbeddingModelController::runDownload(QString modelId, quint64 download, bool wasEmpty) {
    const QPointer<EmbeddingModelController> self(this);
    TextEmbeddingService &service = m_dependencies.service;
    SoundPlayer &sounds = m_dependencies.sounds;
    const ServiceOutcome outcome = co_await awaitServiceOutcome(service.downloadModel(modelId));
    if (outcome.succeeded()) {
        if (wasEmpty)
            service.models().storeSelection(modelId);
        sounds.play(SoundEvent::processComplete);
    } else if (outcome.isCancellation()) {
        Console::print(QStringLiteral("🛑 Embedding model download cancelled by user: ") + modelId);
    }
    if (!self)
        co_return;
    // False once a cancel or loadServiceState has disowned this download; its result then still
    // updates the model list and error line but leaves the progress marks alone.
    const bool ownsMarks = m_downloads.release(download);
    update([&](EmbeddingModelState &state) {
        if (outcome.succeeded())
            state.downloadedModels = downloadedSet(service);
        if (ownsMarks) {
            state.downloadingModelId.reset();
            state.downloadProgress = 0;
        }
        if (outcome.kind == ServiceOutcome::Kind::failure)
            state.errorMessage = errorLine(QStringLiteral("Download failed: "), outcome.error);
        else
            state.errorMessage.reset();
    });
}

void EmbeddingModelController::cancelDownload() {
    runCancel();
}

QCoro::Task<void> EmbeddingModelController::runCancel() {
    const QPointer<EmbeddingModelController> self(this);
    Console::print(QStringLiteral("🛑 Cancel requested for embedding model download: ") +
                   m_state.downloadingModelId.value_or(QStringLiteral("unknown")));
    co_await m_dependencies.service.cancelDownload();
    if (!self)
        co_return;
    // Takes the marks from the cancelled download, so that its runDownload, if it ends later, does
    // not reset those of a download begun since.
    m_downloads.disown();
    update([](EmbeddingModelState &state) {
        state.downloadingModelId.reset();
        state.downloadProgress = 0;
        state.errorMessage.reset();
    });
}

void EmbeddingModelController::deleteModel(const QString &modelId) {
    runDeletion(modelId);
}

QCoro::Task<void> EmbeddingModelController::runDeletion(QString modelId) {
    const QPointer<EmbeddingModelController> self(this);
    TextEmbeddingService &service = m_dependencies.service;
    const ServiceOutcome deleted = co_await awaitServiceOutcome(service.deleteModel(modelId));
    if (!deleted.succeeded())
        Console::print(QStringLiteral("⚠️ Embedding model delete failed: ") + deleted.error);
    // Asked through the local reference, before the check on self. After a successful deletion the
    // old error is cleared only if no server is running; a failed deletion replaces it either way.
    const bool running = co_await service.isServerRunning();
    if (!self)
        co_return;
    // Success or not, the tab shows the models as they now are on disk.
    update([&](EmbeddingModelState &state) {
        state.downloadedModels = downloadedSet(service);
        if (!deleted.succeeded())
            state.errorMessage = errorLine(QStringLiteral("Delete failed: "), deleted.error);
        else if (!running)
            state.errorMessage.reset();
    });
}

} // namespace tarvel
