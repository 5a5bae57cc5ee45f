#pragma once

#include "platform/result.h"

#include <functional>

namespace tarvel {

// Runs `work(worker, task)` for every task in [0, taskCount), each once, on `workerCount` threads (the
// caller's among them, as worker 0); each worker takes the next task as it becomes free, so tasks of
// uneven length still keep every thread busy. After a failure no further task starts; the first
// failure is returned once every worker has stopped. For short bursts of work that the caller waits
// for anyway, such as loading a library.
VoidResult runInParallel(int workerCount, int taskCount,
                         const std::function<VoidResult(int worker, int task)> &work);

} // namespace tarvel
