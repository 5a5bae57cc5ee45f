#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QThreadPool>

namespace tarvel {

// Whether the program, as it quits, waits a bounded time for a pool's work to end. A decode or a copy that
// runs on into Qt's teardown reads through image plugins and file services that the teardown unloads.
enum class QuitWait { no, bounded };

// A pool of its own, named for debuggers, for work that must not wait behind the global pool's. Meant for
// a static that lives as long as the process, so it is never deleted; one made with QuitWait::bounded never
// may be, as the quit's wait holds it. Any other pool that does not live as long is its caller's to delete.
QThreadPool *newThreadPool(const QString &name, int maxThreadCount, QuitWait quitWait = QuitWait::no);

// A pool of one thread: work handed to it runs off the caller's thread, one item after the other.
QThreadPool *newSerialThreadPool(const QString &name, QuitWait quitWait = QuitWait::no);

// Waits until every pool made with QuitWait::bounded has no work left, or `deadline` passes; false when
// work still runs then.
bool waitForPoolsWaitedAtQuit(QDeadlineTimer deadline);

} // namespace tarvel
