#pragma once

#include "screens/settings/modeldownloadfollowing.h"
#include "services/downloadprogress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

class SoundPlayer;
class TextEmbeddingService;

// What the AI & Search tab knows of the text-embedding models. Each showing starts from these defaults.
struct EmbeddingModelState {
    QSet<QString> downloadedModels;
    std::optional<QString> downloadingModelId;
    double downloadProgress = 0; // 0 to 1, of downloadingModelId
    std::optional<QString> errorMessage; // the "Smart Search" card's error line

    double progressOf(const QString &modelId) const {
        return downloadingModelId == modelId ? downloadProgress : 0;
    }
    bool operator==(const EmbeddingModelState &) const = default;
};

// The embedding half of the AI & Search tab: download, cancel and delete the embedding models over the one
// TextEmbeddingService, and keep a downloaded model stored as the choice. There is no choosing between
// models and no server control here: the service starts its server on the first request.
//
// Lifetime and download rules as VisionModelController's: the service owns the download, a task touches
// the state only while its controller lives, and a download's marks are cleared only by its own end.
//
// A main-thread object, one per showing of the tab; load() is its appear hook.
class EmbeddingModelController final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        TextEmbeddingService &service;
        SoundPlayer &sounds;
    };

    explicit EmbeddingModelController(Dependencies dependencies, QObject *parent = nullptr);

    const EmbeddingModelState &state() const { return m_state; }

    void load();
    void downloadModel(const QString &modelId);
    void cancelDownload();
    void deleteModel(const QString &modelId);
    void setErrorMessage(std::optional<QString> message);

    void applyDownloadProgress(const DownloadProgress &progress);
    // Whether serviceStateLoaded was emitted: a download begun before then reports its progress to nobody.
    bool hasLoadedServiceState() const { return m_serviceStateLoaded; }

signals:
    void changed();
    // The appear hook has heard from the service (server state, running download) and follows its progress.
    void serviceStateLoaded();

private:
    template <typename Fn> void update(Fn change) {
        change(m_state);
        emit changed();
    }

    QCoro::Task<void> loadServiceState();
    QCoro::Task<void> runDownload(QString modelId, quint64 download, bool wasEmpty);
    QCoro::Task<void> runCancel();
    QCoro::Task<void> runDeletion(QString modelId);

    Dependencies m_dependencies;
    EmbeddingModelState m_state;
    DownloadOwnership m_downloads;
    bool m_serviceStateLoaded = false;
};

} // namespace tarvel
