#pragma once

#include "screens/settings/visionmodelstate.h"
#include "screens/settings/modeldownloadfollowing.h"
#include "services/downloadprogress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace tarvel {

class LibraryManager;
class LlamaCppService;
class NotificationCenter;
class SoundPlayer;

// The vision half of the AI & Search tab: the vision models (select, download, cancel, delete) and the
// vision server (start, stop, status), over the one LlamaCppService. It keeps what the tab shows in a
// VisionModelState, changes it at once where the user should see a change, awaits the service and writes
// the outcome back, announcing each change with changed().
//
// The service owns the downloads and the server: closing the tab neither cancels a download nor stops the
// server. Each action's task resumes only while its controller lives, so a task that ends after the tab was
// rebuilt or closed touches no tab state; what it asked of the service still happens. A download's marks
// are cleared only by that download's own end (or its cancel), never by an older download that ends late.
//
// A main-thread object, one per showing of the tab; load() is its appear hook.
class VisionModelController final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        LlamaCppService &service;
        LibraryManager &library; // its vision queue is stopped with the server
        NotificationCenter &notifications;
        SoundPlayer &sounds;
    };

    explicit VisionModelController(Dependencies dependencies, QObject *parent = nullptr);

    const VisionModelState &state() const { return m_state; }

    // Reads the selection, the downloaded models and the server binary at once, then the server's state
    // and any download the service runs, and becomes the service's download progress handler.
    void load();
    void selectModel(const QString &modelId);
    void downloadModel(const QString &modelId);
    void cancelDownload();
    // Called after the card's confirmation.
    void deleteModel(const QString &modelId);
    // The status row's button: stops a running server, else starts one.
    void toggleServer();
    void startServer();
    void stopServer();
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
    // The service started or stopped a server, or failed to start one, for whatever reason.
    void followServer(bool running);
    QCoro::Task<void> runSelection(QString modelId);
    QCoro::Task<void> runDownload(QString modelId, quint64 download, bool wasEmpty);
    QCoro::Task<void> runCancel();
    QCoro::Task<void> runDeletion(QString modelId);
    QCoro::Task<void> runStart();
    QCoro::Task<void> runStop();

    Dependencies m_dependencies;
    VisionModelState m_state;
    DownloadOwnership m_downloads;
    bool m_serviceStateLoaded = false;
};

} // namespace tarvel
