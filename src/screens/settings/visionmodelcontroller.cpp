/*
 * Carries out what the user asks of the vision models and their server, and keeps the state that
 * the settings show. Starting, stopping, selecting and downloading first check and change the
 * state at once, then leave the slow part to a coroutine that writes the outcome back through
 * update(). While `serverTransition` is not `none`, further starts, stops and selections are
 * ignored. A coroutine can outlive the controller, so it copies the references it needs before
 * waiting and checks its QPointer before touching a member again.
 */
#include "screens/settings/visionmodelcontroller.h"

#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "screens/settings/modelcardtexts.h"
#include "screens/settings/modeldownloadfollowing.h"
#include "screens/settings/serviceoutcome.h"
#include "services/llamacppservice.h"
#include "settings/settingsnotification.h"

namespace tarvel {

namespace {

QSet<QString> downloadedSet(const LlamaCppService &service) {
    // Held in a local so that both iterators below come from the same list.
    const QStringList ids = service.downloadedModels();
    return {ids.cbegin(), ids.cend()};
}

} // namespace

VisionModelController::VisionModelController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies) {}

void VisionModelController::load() {
    const ModelStore &models = m_dependencies.service.models();
    update([&](VisionModelState &state) {
        state.selectedModelId = models.storedSelectedModelId();
        state.downloadedModels = downloadedSet(m_dependencies.service);
        state.isServerBinaryAvailable = m_dependencies.service.isServerBinaryAvailable();
        state.serverSearchPlaces = m_dependencies.service.serverSearchPlaces();
        // A stored choice whose model is no longer downloaded is dropped from the state and from
        // the store, so the next load does not meet it again.
        if (state.selectedModelId && !state.downloadedModels.contains(*state.selectedModelId)) {
            state.selectedModelId.reset();
            models.removeSelection();
        }
    });
    // Runs on after load() has returned: the fields above are filled by then, while the server and
    // download fields wait for the service's answers.
    loadServiceState();
}

QCoro::Task<void> VisionModelController::loadServiceState() {
    const QPointer<VisionModelController> self(this);
    // Compared again after the questions below. If the count has grown, a download began during
    // the waiting, and the service's older answer must not overwrite its id and progress.
    const quint64 downloadsBefore = m_downloads.begun();
    LlamaCppService &service = m_dependencies.service;
    // Followed before the first question, so that a start or stop made meanwhile is told: followed after it,
    // a start asked for as the tab opened reached nobody, and the row kept "Server stopped".
    std::function<void(bool)> follow = [this](bool serverRuns) { followServer(serverRuns); };
    co_await service.followServerState(this, std::move(follow));
    // Only the tab asks: a tab closed meanwhile asks nothing more of a service that may have ended with it.
    if (!self)
        co_return;
    const bool running = co_await service.isServerRunning();
    if (!self)
        co_return;
    const std::optional<QString> downloading = co_await service.downloadingModelId();
    if (!self)
        co_return;
    // A download begun here since the hook started is newer than what the service said then.
    const bool downloadBegan = m_downloads.begun() != downloadsBefore;
    update([&](VisionModelState &state) {
        state.isServerRunning = running;
        if (downloadBegan)
            return;
        state.downloadingModelId = downloading;
        if (!downloading)
            state.downloadProgress = 0;
    });
    // A download found running is followed, not owned: its end belongs to the showing that began it.
    if (!downloadBegan && downloading != m_state.downloadingModelId)
        m_downloads.disown();
    co_await followDownloadProgress(service, self);
    if (!self)
        co_return;
    // Set last, once the answers are in the state, so whoever waits for the signal finds them
    // there. A controller that is destroyed earlier does not emit it.
    m_serviceStateLoaded = true;
    emit serviceStateLoaded();
}

void VisionModelController::followServer(bool running) {
    // A start, stop or restart of the tab's own says what runs when it ends.
    if (m_state.serverTransition != ServerTransition::none)
        return;
    // Looked up anew with each report, since the program may have come or gone since load().
    const bool programFound = m_dependencies.service.isServerBinaryAvailable();
    update([&](VisionModelState &state) {
        state.isServerRunning = running;
        state.isServerBinaryAvailable = programFound;
        // A running server makes an old error obsolete. A stopped one leaves it, so the reason for
        // a failure stays readable.
        if (running)
            state.serverStatusError.reset();
    });
}

void VisionModelController::applyDownloadProgress(const DownloadProgress &progress) {
    // Drops reports about another model, and also late ones after a cancel, when no id is set and
    // the comparison is unequal for any model.
    if (m_state.downloadingModelId != progress.modelId)
        return;
    update([&](VisionModelState &state) { state.downloadProgress = downloadFraction(progress); });
}

void VisionModelController::setErrorMessage(std::optional<QString> message) {
    update([&](VisionModelState &state) { state.errorMessage = std::move(message); });
}

// ---- Selection ----

void VisionModelController::selectModel(const QString &modelId) {
    // Choosing the current model again does nothing, so it causes no restart. With no model
    // chosen, any id passes.
    if (m_state.serverTransition != ServerTransition::none || m_state.selectedModelId == modelId)
        return;
    update([&](VisionModelState &state) {
        state.selectedModelId = modelId;
        state.errorMessage.reset();
    });
    runSelection(modelId);
}

// Takes the id by value: the coroutine runs on after selectModel() has returned, when a reference
// to the caller's string could be dangling. The download and deletion coroutines do the same.
QCoro::Task<void> VisionModelController::runSelection(QString modelId) {
    const QPointer<VisionModelController> self(this);
    LlamaCppService &service = m_dependencies.service;
    service.models().storeSelection(modelId);
    if (!service.isModelDownloaded(modelId)) {
        service.models().removeSelection();
        const bool running = co_await service.isServerRunning();
        if (!self)
            co_return;
        // No transition is set on this path, so the user may have picked another model during the
        // wait. The choice is cleared only if it is still this one.
        update([&](VisionModelState &state) {
            if (state.selectedModelId == modelId)
                state.selectedModelId.reset();
            state.isServerRunning = running;
            state.errorMessage.reset();
        });
        co_return;
    }
    // The library outlives the tab, whose controller may be gone when the restart ends.
    LibraryManager &library = m_dependencies.library;
    const bool runningBefore = co_await service.isServerRunning();
    if (!runningBefore || !self) {
        // The new choice takes effect at the next start, which the analyses it may mend start.
        library.retryAnalysesFailedUnderAnotherModel();
        co_return;
    }
    // Besides blocking other requests, the transition makes followServer() skip the stop and start
    // reports of this restart, which would otherwise flicker through the state.
    update([](VisionModelState &state) {
        state.serverTransition = ServerTransition::restarting;
        state.serverStatusError.reset();
    });
    // The restart goes on when the tab closes meanwhile, so that the server is not left stopped.
    co_await service.stopServer();
    // Stored once more because the selection may have changed during the stop, and startServer()
    // is called without a model id.
    service.models().storeSelection(modelId);
    ServiceOutcome outcome = co_await awaitServiceOutcome(service.startServer());
    bool running = co_await service.isServerRunning();
    if (outcome.isCancellation() && service.isModelDownloaded(modelId) && !running) {
        // Another start or a stop overtook this one: one more try, whose error only the status shows.
        co_await awaitServiceOutcome(service.startServer());
        outcome = ServiceOutcome{};
        running = co_await service.isServerRunning();
    }
    const bool stillDownloaded = service.isModelDownloaded(modelId);
    // Queued once the server serves the new model, so that no analysis is cut short by the restart.
    library.retryAnalysesFailedUnderAnotherModel();
    if (!self)
        co_return;
    update([&](VisionModelState &state) {
        state.isServerRunning = running;
        state.serverTransition = ServerTransition::none;
        // Anything but a failure, a cancellation included, clears the message.
        if (outcome.kind != ServiceOutcome::Kind::failure) {
            state.errorMessage.reset();
        } else if (stillDownloaded) {
            state.errorMessage = errorLine(QStringLiteral("Failed to switch model: "), outcome.error);
        } else {
            // The model was deleted during the restart, so the choice is taken back and no error
            // is shown for it.
            if (state.selectedModelId == modelId)
                state.selectedModelId.reset();
            state.errorMessage.reset();
        }
    });
}

// ---- Downloads ----

void VisionModelController::downloadModel(const QString &modelId) {
    if (m_state.downloadingModelId) {
        Console::print(QStringLiteral("ℹ️ Ignoring duplicate download request while ") + *m_state.downloadingModelId +
                       QStringLiteral(" is downloading"));
        return;
    }
    // Taken before the download starts, because it decides at the end whether this model becomes
    // the choice. It relies on the list that load() put into the state.
    const bool wasEmpty = m_state.downloadedModels.isEmpty();
    // The number identifies this download when runDownload() releases it at the end.
    const quint64 download = m_downloads.begin();
    update([&](VisionModelState &state) {
        state.downloadingModelId = modelId;
        state.downloadProgress = 0;
        state.errorMessage.reset();
    });
    runDownload(modelId, download, wasEmpty);
}

// The download is finished even if the tab closes meanwhile: the sound, the notification and the
// storing of a first choice need only the references copied here, not the controller.
QCoro::Task<void> VisionModelController::runDownload(QString modelId, quint64 download, bool wasEmpty) {
    const QPointer<VisionModelController> self(this);
    LlamaCppService &service = m_dependencies.service;
    NotificationCenter &notifications = m_dependencies.notifications;
    SoundPlayer &sounds = m_dependencies.sounds;
    LibraryManager &library = m_dependencies.library;
    const ServiceOutcome outcome = co_await awaitServiceOutcome(service.downloadModel(modelId));
    // The state is touched only when release() accepts this download's number; otherwise the
    // fields are left as they are. The order of the two checks matters, since `m_downloads` is a
    // member of the controller.
    if (self && m_downloads.release(download)) {
        update([&](VisionModelState &state) {
            if (outcome.succeeded()) {
                state.downloadedModels.insert(modelId);
                if (wasEmpty)
                    state.selectedModelId = modelId;
            }
            state.downloadingModelId.reset();
            state.downloadProgress = 0;
        });
    }
    // Tested before the general failure below, so that a cancel the user asked for is not shown as
    // "Download failed".
    if (outcome.isCancellation()) {
        Console::print(QStringLiteral("🛑 Vision model download cancelled by user: ") + modelId);
        if (self)
            setErrorMessage(std::nullopt);
        co_return;
    }
    if (!outcome.succeeded()) {
        const QString line = errorLine(QStringLiteral("Download failed: "), outcome.error);
        Console::print(QStringLiteral("⚠️ ") + line);
        if (self)
            setErrorMessage(line);
        co_return;
    }
    sounds.play(SoundEvent::processComplete);
    notifications.post(SettingsNotification::aiModelStateDidChange);
    if (!wasEmpty)
        co_return;
    // The first model downloaded becomes the choice, and the server starts with it.
    service.models().storeSelection(modelId);
    library.retryAnalysesFailedUnderAnotherModel();
    // With the tab closed, this method starts no server; the stored choice then waits for the next
    // start. startServer() also does nothing during another transition.
    if (self && !m_state.isServerRunning)
        startServer();
}

void VisionModelController::cancelDownload() {
    runCancel();
}

QCoro::Task<void> VisionModelController::runCancel() {
    const QPointer<VisionModelController> self(this);
    // Logged before the wait, as the id may be cleared by the time the service has cancelled.
    Console::print(QStringLiteral("🛑 Cancel requested for vision model download: ") +
                   m_state.downloadingModelId.value_or(QStringLiteral("unknown")));
    co_await m_dependencies.service.cancelDownload();
    if (!self)
        co_return;
    m_downloads.disown();
    // Clears the fields here as well, so the tab need not wait for runDownload() to see the
    // cancelled outcome.
    update([](VisionModelState &state) {
        state.downloadingModelId.reset();
        state.downloadProgress = 0;
        state.errorMessage.reset();
    });
}

// ---- Deletion ----

void VisionModelController::deleteModel(const QString &modelId) {
    runDeletion(modelId);
}

QCoro::Task<void> VisionModelController::runDeletion(QString modelId) {
    const QPointer<VisionModelController> self(this);
    LlamaCppService &service = m_dependencies.service;
    NotificationCenter &notifications = m_dependencies.notifications;
    const bool wasRunning = co_await service.isServerRunning();
    // Only deleting the chosen model of a running server calls for a restart. Deleting another
    // model leaves the server to run on.
    const bool restartAfterDelete = wasRunning && service.models().storedSelectedModelId() == modelId;
    // Nothing has been deleted yet, so a tab closed by now simply drops the request. From the
    // deletion on, the work is carried through without the tab.
    if (!self)
        co_return;
    if (restartAfterDelete) {
        update([](VisionModelState &state) {
            state.serverTransition = ServerTransition::stopping;
            state.serverStatusError.reset();
        });
    }
    const ServiceOutcome deleted = co_await awaitServiceOutcome(service.deleteModel(modelId));
    std::optional<QString> fallbackError;
    // After the deletion the store is read again: a choice found there is the fallback to start
    // with, and without one no start is tried.
    if (deleted.succeeded() && restartAfterDelete && service.models().storedSelectedModelId()) {
        if (self) {
            update([](VisionModelState &state) {
                state.serverTransition = ServerTransition::starting;
                state.serverStatusError.reset();
            });
        }
        const ServiceOutcome started = co_await awaitServiceOutcome(service.startServer());
        // A cancelled start is not counted as an error of the fallback.
        if (started.kind == ServiceOutcome::Kind::failure)
            fallbackError = started.error;
    }
    // Success or not, the tab shows the models as they now are on disk.
    const bool running = co_await service.isServerRunning();
    if (!deleted.succeeded())
        Console::print(QStringLiteral("⚠️ Delete failed: ") + deleted.error);
    else
        notifications.post(SettingsNotification::aiModelStateDidChange);
    if (!self)
        co_return;
    // Reads the list and the choice back from the service instead of removing one id, so other
    // changes made during the waits show too.
    update([&](VisionModelState &state) {
        state.downloadedModels = downloadedSet(service);
        state.selectedModelId = service.models().storedSelectedModelId();
        state.isServerRunning = running;
        state.serverTransition = ServerTransition::none;
        if (!deleted.succeeded()) {
            state.errorMessage = errorLine(QStringLiteral("Delete failed: "), deleted.error);
        } else if (fallbackError) {
            // Told twice: as the bare error in the server's status and as a full line in the
            // card's message.
            state.serverStatusError = fallbackError;
            state.errorMessage = errorLine(QStringLiteral("Failed to start fallback model: "), *fallbackError);
        } else if (!running) {
            state.serverStatusError.reset();
        }
    });
}

// ---- Server ----

void VisionModelController::toggleServer() {
    // Goes by the state shown, not by a fresh question to the service. During a transition both
    // calls return without effect.
    if (m_state.isServerRunning)
        stopServer();
    else
        startServer();
}

void VisionModelController::startServer() {
    if (m_state.serverTransition != ServerTransition::none)
        return;
    update([](VisionModelState &state) {
        state.errorMessage.reset();
        // Set before the coroutine starts, so a second click is already turned away by the check
        // above.
        state.serverTransition = ServerTransition::starting;
        state.serverStatusError.reset();
    });
    runStart();
}

QCoro::Task<void> VisionModelController::runStart() {
    const QPointer<VisionModelController> self(this);
    LlamaCppService &service = m_dependencies.service;
    const ServiceOutcome outcome = co_await awaitServiceOutcome(service.startServer());
    bool running = false;
    // After a failure the service is not asked, and the server counts as stopped.
    if (outcome.kind != ServiceOutcome::Kind::failure)
        running = co_await service.isServerRunning();
    if (!self)
        co_return;
    update([&](VisionModelState &state) {
        state.isServerRunning = running;
        state.serverTransition = ServerTransition::none;
        if (outcome.kind == ServiceOutcome::Kind::failure) {
            state.serverStatusError = outcome.error;
            state.errorMessage = errorLine(QStringLiteral("Failed to start server: "), outcome.error);
            return;
        }
        state.serverStatusError.reset();
        // An overtaken start is no error: the state shows whatever runs now, and no message
        // remains.
        if (outcome.isCancellation())
            state.errorMessage.reset();
    });
}

void VisionModelController::stopServer() {
    if (m_state.serverTransition != ServerTransition::none)
        return;
    // Unlike startServer(), this leaves `errorMessage` alone, so a message about a download or a
    // model survives a stop.
    update([](VisionModelState &state) {
        state.serverTransition = ServerTransition::stopping;
        state.serverStatusError.reset();
    });
    runStop();
}

QCoro::Task<void> VisionModelController::runStop() {
    const QPointer<VisionModelController> self(this);
    LibraryManager &library = m_dependencies.library;
    // The queue is stopped before the server, so that it does not go on sending analyses to a
    // server that is shutting down. A total of 0 means no run, and nothing to stop.
    if (library.visionQueue().queueTotalAtStart().get() >= 1)
        library.stopVisionQueue(true);
    co_await m_dependencies.service.stopServer();
    if (!self)
        co_return;
    update([](VisionModelState &state) {
        // Taken as stopped once the wait ends, without asking the service again.
        state.isServerRunning = false;
        state.serverTransition = ServerTransition::none;
    });
}

} // namespace tarvel
