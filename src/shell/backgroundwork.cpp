#include "shell/backgroundwork.h"

#include "media/drawingprocess.h"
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
    return QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime()));
}

void endProcessWithoutWaiting(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace tarvel
