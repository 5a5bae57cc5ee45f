#pragma once

#include "platform/manualclock.h"

#include <QTest>

namespace tarvel::test {

// Runs the event loop until exactly `count` tasks sleep on `clock`: the point where a test steps time.
inline bool waitForPendingSleeps(const ManualClock &clock, int count) {
    return QTest::qWaitFor([&] { return clock.pendingCount() == count; }, 5000);
}

} // namespace tarvel::test
