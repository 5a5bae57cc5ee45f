#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

// The vision server operation under way in the AI & Search tab; none while the server is left alone.
enum class ServerTransition { none, starting, restarting, stopping };

// The colour of the server status dot, named by what it means.
enum class ServerStatusTone { busy, error, running, stopped };

// What the AI & Search tab knows of the vision models and the vision server, as it last learnt it from the
// service or from its own actions. Each showing of the tab starts from these defaults.
struct VisionModelState {
    std::optional<QString> selectedModelId;
    QSet<QString> downloadedModels;
    std::optional<QString> downloadingModelId;
    double downloadProgress = 0; // 0 to 1, of downloadingModelId
    bool isServerBinaryAvailable = false;
    QString serverSearchPlaces; // where the server program was looked for, after "llama-server not found "
    bool isServerRunning = false;
    ServerTransition serverTransition = ServerTransition::none;
    std::optional<QString> serverStatusError; // of the last failed start
    std::optional<QString> errorMessage;      // the "AI Model" card's error line

    // The status row stands in the card while a model is downloaded or the server runs or changes.
    bool shouldShowServerStatus() const;
    QString serverStatusText() const;
    ServerStatusTone serverStatusTone() const;
    QString serverButtonTitle() const;
    bool isServerButtonDisabled() const;
    // The progress a model's card shows: the download's when it is that model's, else 0.
    double progressOf(const QString &modelId) const;

    bool operator==(const VisionModelState &) const = default;
};

} // namespace tarvel
