#pragma once

#include "platform/cancellationtoken.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// How a wait for a freshly launched server ended (a superseded or cancelled start throws CancellationError).
enum class Readiness { ready, timedOut };

// Waits for a server just launched on `port` to answer "/health" with status 200: a first pause of 2 s,
// then a probe (2 s time-out) every second until `timeout` has passed since the first probe. Before every
// step `throwIfStale` may end the wait with CancellationError (a stop replaced the start's token, or the
// caller was cancelled); a process that is no longer running ends it the same way. Any other failed probe
// or status is only a reason to try again. Runs on the calling thread.
QCoro::Task<Readiness> waitUntilServerAnswers(Clock &clock, int port, std::chrono::milliseconds timeout,
                                              std::function<void()> throwIfStale,
                                              std::function<bool()> isProcessRunning,
                                              CancellationToken token);

} // namespace tarvel
