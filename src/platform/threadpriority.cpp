#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tarvel {

namespace {

// Five steps of niceness weigh about a third of the default under contention. A build of 100,000 assets that
// spread over every core at the default left a reload pass typed at the same time a quarter of one, and the
// first search after an open reached the screen some 100 ms late. Lower still (or the idle class), a build
// that a ranking awaits would crawl on a machine busy with other programs.
constexpr int backgroundNicenessSteps = 5;
constexpr int niceLimit = 19;

} // namespace

void lowerThisThreadToBackgroundPriority() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    // The thread that paints is never lowered, even when it runs a build itself (a thread that waits for a
    // task still queued runs it).
    if (const QCoreApplication *application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread())
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // On Linux the niceness is the thread's own; it cannot be raised back without privileges, so the
    // thread keeps it for the rest of its life. Counted from the thread's own: a program started nice
    // stays at least as nice.
    const id_t thread = id_t(gettid());
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, thread, std::min(niceLimit, niceness + backgroundNicenessSteps));
#endif
}

} // namespace tarvel
