#include "shell/appdelegate.h"

#include "library/librarynotification.h"
#include "platform/notificationcenter.h"
#include "platform/taskhandle.h"

#include <QPointer>

namespace tarvel {

namespace {

template <typename Fn> void runIfSet(const Fn &step) {
    if (step)
        step();
}

} // namespace

AppDelegate::AppDelegate(NotificationCenter &notifications, Steps steps, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_steps(std::move(steps)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch() {
    // The log first: its opening line comes before every other line of the run.
    runIfSet(m_steps.startLogging);
    runIfSet(m_steps.buildMenu);
    runIfSet(m_steps.showMainWindow);
    // The sockets and the fetch's network stack (its TLS libraries above all) would delay the first
    // frame, which shows none of them.
    QPointer<AppDelegate> self(this);
    const auto startServices = [self] {
        if (!self)
            return;
        runIfSet(self->m_steps.removeLeftoverTemporaryFiles);
        runIfSet(self->m_steps.listenForOtherLaunches);
        runIfSet(self->m_steps.reconcileCaptureBridge);
        if (self->m_steps.fetchRemoteConfig)
            startTask(self, self->m_steps.fetchRemoteConfig);
    };
    if (m_steps.afterFirstPaint)
        m_steps.afterFirstPaint(startServices);
    else
        startServices();
    m_resolving = true;
    startTask(this, [this]() -> QCoro::Task<void> {
        QPointer<AppDelegate> self(this);
        co_await resolveInitialLibrary();
        if (!self)
            co_return;
        m_resolving = false;
        m_notifications.post(LibraryNotification::initialLibraryResolutionDidComplete);
        emit initialLibraryResolved();
    });
}

QCoro::Task<void> AppDelegate::resolveInitialLibrary() {
    QPointer<AppDelegate> self(this);
    const std::optional<Library> library =
        m_steps.chooseInitialLibrary ? m_steps.chooseInitialLibrary() : std::nullopt;
    if (library && m_steps.openLibrary) {
        QCoro::Task<void> opening = m_steps.openLibrary(*library);
        co_await std::move(opening);
        if (!self)
            co_return;
    }
    runIfSet(m_steps.updateMenuState);
}

bool AppDelegate::openURLs(const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        if (url.scheme().compare(QStringLiteral("tarvel"), Qt::CaseInsensitive) == 0) {
            runIfSet(m_steps.bringMainWindowToFront);
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> AppDelegate::terminate() {
    runIfSet(m_steps.logTermination);
    runIfSet(m_steps.stopCaptureBridge);
    // Cancelled first, so the work winds down while the servers stop.
    runIfSet(m_steps.cancelBackgroundWork);
    if (m_steps.stopInferenceServers) {
        QCoro::Task<void> stopping = m_steps.stopInferenceServers();
        co_await std::move(stopping);
    }
    // After the servers and the background work were told to stop, so that closing waits on neither.
    if (m_steps.saveEditsAndCloseLibrary) {
        QCoro::Task<void> closing = m_steps.saveEditsAndCloseLibrary();
        co_await std::move(closing);
    }
    const bool workEnded = !m_steps.waitForBackgroundWork || m_steps.waitForBackgroundWork();
    // Last: work that ended in the wait (a capture's copy) wrote no more into what goes.
    runIfSet(m_steps.removeTemporaryFiles);
    co_return workEnded;
}

} // namespace tarvel
