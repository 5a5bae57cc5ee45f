/*
 * Turns the stored fields into what the server status row shows and into a model card's progress,
 * working out each answer on request and changing nothing. Text, dot and button rank the same
 * fields separately, so they can tell of different things at once. The button's title and disabled
 * state ignore both the error and a missing binary; the row hides the button in the latter case.
 */
#include "screens/settings/visionmodelstate.h"

namespace tarvel {

bool VisionModelState::shouldShowServerStatus() const {
    return !downloadedModels.isEmpty() || isServerRunning || serverTransition != ServerTransition::none;
}

QString VisionModelState::serverStatusText() const {
    if (!isServerBinaryAvailable)
        return QStringLiteral("llama-server not found ") + serverSearchPlaces;
    // An error still set while the transition is starting fills the text, beside a busy dot and a
    // button titled "Starting...".
    if (serverStatusError)
        return QStringLiteral("Server error: ") + *serverStatusError;
    switch (serverTransition) {
    case ServerTransition::starting:
        return QStringLiteral("Starting server...");
    case ServerTransition::restarting:
        return QStringLiteral("Restarting server...");
    case ServerTransition::stopping:
        return QStringLiteral("Stopping server...");
    case ServerTransition::none:
        break;
    }
    return isServerRunning ? QStringLiteral("Server running") : QStringLiteral("Server stopped");
}

ServerStatusTone VisionModelState::serverStatusTone() const {
    // A transition outranks an error here, while the text names the error first.
    if (!isServerBinaryAvailable || serverTransition != ServerTransition::none)
        return ServerStatusTone::busy;
    if (serverStatusError)
        return ServerStatusTone::error;
    return isServerRunning ? ServerStatusTone::running : ServerStatusTone::stopped;
}

QString VisionModelState::serverButtonTitle() const {
    switch (serverTransition) {
    case ServerTransition::starting:
        return QStringLiteral("Starting...");
    case ServerTransition::restarting:
        return QStringLiteral("Restarting...");
    case ServerTransition::stopping:
        return QStringLiteral("Stopping...");
    case ServerTransition::none:
        break;
    }
    return isServerRunning ? QStringLiteral("Stop Server") : QStringLiteral("Start Server");
}

bool VisionModelState::isServerButtonDisabled() const {
    if (serverTransition != ServerTransition::none)
        return true;
    if (isServerRunning)
        return false;
    // Only a start needs a selected model that is also downloaded; a running server can be stopped
    // with none selected.
    return !(selectedModelId && downloadedModels.contains(*selectedModelId));
}

double VisionModelState::progressOf(const QString &modelId) const {
    // An empty optional equals no string, so without a download the result is 0 whatever the id.
    return downloadingModelId == modelId ? downloadProgress : 0;
}

} // namespace tarvel
