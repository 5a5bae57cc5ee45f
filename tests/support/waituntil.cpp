#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tarvel::test {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace tarvel::test
