#pragma once

// Starts a task on a thread pool as QThreadPool::start does, with its hand-off marked for ThreadSanitizer:
// what the test wrote before is seen by the task, and what the task did by whoever lets go of it last.

#include "platform/threadhandoff.h"

#include <QThreadPool>

#include <utility>

namespace tarvel::test {

template <typename Fn> void startOnPool(QThreadPool &pool, Fn fn) {
    handOver([&pool](auto call) { pool.start(std::move(call)); }, std::move(fn));
}

} // namespace tarvel::test
