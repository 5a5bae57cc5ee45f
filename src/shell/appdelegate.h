#pragma once

#include "model/library.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvel {

class NotificationCenter;

// Drives the application's life: the start-up sequence, "tarvel:" links, and the shut-down. What each
// step does belongs to other classes; this class fixes their order and what is decided on the way. The
// composition root (main.cpp) supplies the steps; tests supply recording ones.
//
// Start-up, in order: the log opens (and records the launch), the menu is built, the main window is shown,
// and the initial library is resolved in a task of its own, after which "initialLibraryResolutionDidComplete"
// is posted exactly once, whether or not a library opened. The window is on screen before any library
// opens. Once the window has painted its first frame, which shows none of them, what ended processes left
// in the temporary folder goes, the single-instance socket starts listening, the capture bridge follows its
// settings and the remote configuration fetch starts (not awaited).
//
// A main-thread object.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Steps {
        std::function<void()> startLogging;
        // Starts taking the links of later launches (the single-instance socket).
        std::function<void()> listenForOtherLaunches;
        std::function<void()> reconcileCaptureBridge;
        // Removes what processes of the user that no longer run left in the temporary folder.
        std::function<void()> removeLeftoverTemporaryFiles;
        std::function<QCoro::Task<void>()> fetchRemoteConfig;
        std::function<void()> buildMenu;
        std::function<void()> showMainWindow;
        // Runs the work once the main window has painted its first frame; unset: at once.
        std::function<void(std::function<void()>)> afterFirstPaint;
        std::function<void()> bringMainWindowToFront;
        std::function<std::optional<Library>()> chooseInitialLibrary;
        std::function<QCoro::Task<void>(Library)> openLibrary;
        std::function<void()> updateMenuState;
        // Shut-down.
        std::function<void()> logTermination;
        std::function<void()> stopCaptureBridge;
        // Asks the work running beside the event loop (the text recognition, say) to stop at its next step.
        std::function<void()> cancelBackgroundWork;
        // Stops the inference servers, each with a bounded wait.
        std::function<QCoro::Task<void>()> stopInferenceServers;
        // Saves the edits still waiting to be saved (notes typed in the last half second) and closes the
        // open library, so that they reach its database before the process ends.
        std::function<QCoro::Task<void>()> saveEditsAndCloseLibrary;
        // Waits a bounded time for the background work to end; false when some is still running.
        std::function<bool()> waitForBackgroundWork;
        // Removes what this process still has in the temporary folder (work the end interrupted).
        std::function<void()> removeTemporaryFiles;
    };

    AppDelegate(NotificationCenter &notifications, Steps steps, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence. Returns once the window is shown; the remote configuration fetch and the
    // library resolution go on in tasks.
    void launch();
    // Opens the library start-up should open (if any), updates the menu. Never fails.
    QCoro::Task<void> resolveInitialLibrary();

    // Links handed to the application (a second launch, the desktop): the first whose scheme is "tarvel",
    // in any case, brings the main window to the front; only its scheme is read. Returns whether one matched.
    bool openURLs(const QList<QUrl> &urls);

    // The shut-down sequence: the log records it, the capture bridge stops, the background work is asked to
    // stop, the inference servers stop within a bounded wait, the edits still waiting are saved and the
    // open library closes, the background work is waited for, also with a bound, and what the process has
    // in the temporary folder goes. False when background work is still running: the process should then
    // end without waiting for it.
    QCoro::Task<bool> terminate();

    // Both launch tasks have finished (for tests and the launch benchmark).
    bool isResolvingInitialLibrary() const { return m_resolving; }

signals:
    void initialLibraryResolved();

private:
    NotificationCenter &m_notifications;
    Steps m_steps;
    bool m_resolving = false;
};

} // namespace tarvel
