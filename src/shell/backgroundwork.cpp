#include "shell/backgroundwork.h"

#include "library/librarymanager.h"
#include "media/drawingprocess.h"
#include "media/videoplayer.h"
#include "platform/threadpools.h"
#include "services/aiprocessingservice.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace tarvel {

void cancelBackgroundWork() {
    AIProcessingService::shared().shutDown();
    // A drawing is ended rather than waited for: an import's, the analysis's or a preview's took the quit
    // past 2 s (up to 3.2) while its process drew on.
    DrawingProcess::endAllForQuit();
}

bool waitForBackgroundWork(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    // The analysis runs its steps on its own thread and hands the long ones to another; it notices the
    // cancellation between steps, so a short poll finds it idle soon.
    constexpr unsigned long pollMs = 5;
    while (!AIProcessingService::shared().isIdle()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    if (!QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime())))
        return false;
    if (!LibraryManager::waitForThumbnailRebuilds(std::chrono::milliseconds(deadline.remainingTime())))
        return false;
    if (!waitForPoolsWaitedAtQuit(deadline))
        return false;
    // Last, as the program's end follows at once: a playback thread left running is never waited for
    // again, and must not live on into the teardown of Qt. One still building its player on a busy machine
    // went on into Qt Multimedia's plugin loader after the program had destroyed it, and the quit crashed.
    return VideoPlayer::endPlaybacks();
}

void endProcessWithoutWaiting(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace tarvel
