#pragma once

#include "platform/manualclock.h"
#include "support/waituntil.h"

namespace tarvel::test {

// Runs the event loop until exactly `count` tasks sleep on `clock`: the point where a test steps time.
inline bool waitForPendingSleeps(const ManualClock &clock, int count) {
    return waitUntil([&] { return clock.pendingCount() == count; });
}

} // namespace tarvel::test
