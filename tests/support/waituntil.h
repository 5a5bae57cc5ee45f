#pragma once

#include <chrono>
#include <functional>

namespace tarvel::test {

// How long a test waits for an end state before it fails: far beyond what any of them takes, so that a
// busy two-core machine never fails a test that passes on an idle one.
inline constexpr std::chrono::milliseconds generousWait{30000};

// Runs the event loop until `condition` holds; false once `timeout` has passed without it (four times
// `timeout` under ThreadSanitizer, which runs our code that much slower).
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = generousWait);

// Delivers the events already posted to this thread and those they post in turn (a future's result reaching
// the coroutine that awaits it, say), without waiting for time to pass: the point where a test checks that
// something it handed over changed nothing.
void deliverPostedEvents();

// Runs the event loop until every Qt timer of this thread that falls due within `span` from now has fired:
// Qt fires a thread's timers in the order they fall due, so once a timer of our own set for `span` fires,
// those due before it have run, however late the machine ran them all. The point where a test checks
// that a timer it expects stopped did nothing.
void runTimersDueWithin(std::chrono::milliseconds span);

} // namespace tarvel::test
