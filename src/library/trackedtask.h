#pragma once

#include "platform/taskhandle.h"

namespace tarvel {

// A running task kept in an observable field of the library manager (a watchdog, a warm-up, a loop). Two
// are equal when they refer to the same task, so storing the same task again publishes nothing.
struct TrackedTask {
    TaskHandle<void> handle;

    void cancel() const { handle.cancel(); }

    friend bool operator==(const TrackedTask &a, const TrackedTask &b) {
        return a.handle.token() == b.handle.token();
    }
};

} // namespace tarvel
