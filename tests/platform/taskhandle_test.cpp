/*
 * Runs coroutines against a ManualClock, whose time the tests advance themselves, and checks how
 * tasks end: with a value, with CancellationError, without a receiver or after a time-out. Where a
 * started task must be stopped midway, the test first waits until its sleep is registered with the
 * clock. blockingWait then turns the outcome into a value or an exception.
 */
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"
#include "platform/manualclock.h"
#include "platform/taskhandle.h"
#include "platform/whendone.h"
#include "support/pendingsleeps.h"
#include "support/waituntil.h"


#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarvel;

namespace {

// The coroutine keeps the bare pointer across its suspension, so the clock has to outlive the
// sleep.
QCoro::Task<int> valueAfter(ManualClock *clock, std::chrono::milliseconds delay, int value) {
    co_await clock->sleep(delay);
    co_return value;
}

} // namespace

TEST(TaskHandle, main_thread_task_starts_after_the_current_main_thread_work) {
    bool started = false;
    auto task = startMainThreadTask([&started] {
        started = true;
        return 5;
    });

    EXPECT_FALSE(started);
    // A task that is queued but has not begun already counts as running.
    EXPECT_TRUE(task.isRunning());
    EXPECT_EQ(blockingWait(task.result()), 5);
    EXPECT_TRUE(started);
    EXPECT_FALSE(task.isRunning());
}

TEST(TaskHandle, cancelling_a_running_task_ends_it_with_cancellation_error) {
    ManualClock clock;
    bool finishedNormally = false;
    auto task =
        startMainThreadTask([&clock, &finishedNormally](CancellationToken token) -> QCoro::Task<void> {
            co_await clock.sleep(60s, token);
            finishedNormally = true;
        });
    // Without this wait the cancellation could come before the coroutine starts, which is the case
    // the next test covers.
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));

    task.cancel();

    EXPECT_TRUE(task.isCancelled());
    EXPECT_THROW(blockingWait(task.result()), CancellationError);
    EXPECT_FALSE(finishedNormally);
    // The clock was never advanced, so it was the token that ended the sleep, and the cancelled
    // sleep has left the clock's list.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(TaskHandle, a_task_cancelled_before_it_starts_never_runs) {
    bool ran = false;
    auto task = startMainThreadTask([&ran] { ran = true; });
    task.cancel();

    EXPECT_THROW(blockingWait(task.result()), CancellationError);
    EXPECT_FALSE(ran);
}

TEST(TaskHandle, destroying_the_guard_cancels_the_task_before_it_touches_the_guard_again) {
    ManualClock clock;
    auto *guard = new QObject;
    bool touchedGuardAfterAwait = false;
    auto task = startTask(guard, [&](CancellationToken token) -> QCoro::Task<void> {
        co_await clock.sleep(1s); // not cancellable: the check after it is what protects the guard
        token.throwIfCancelled();
        touchedGuardAfterAwait = true;
    });
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));

    delete guard;

    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(task.isRunning()); // its outcome is settled at once
    EXPECT_THROW(blockingWait(task.result()), CancellationError);
    // The sleep took no token and is still pending here. It is resumed while the clock and the
    // locals captured by reference still exist.
    clock.advance(1s); // the coroutine resumes, sees the token and stops
    EXPECT_FALSE(touchedGuardAfterAwait);
}

TEST(TaskHandle, an_empty_handle_is_finished_and_cancelled) {
    TaskHandle<int> none;
    EXPECT_FALSE(none.isRunning());
    // No task ever stood behind this handle, yet its result can be awaited and throws instead of
    // blocking forever.
    EXPECT_THROW(blockingWait(none.result()), CancellationError);
}

TEST(WhenDone, delivers_the_value_to_a_living_guard) {
    ManualClock clock;
    QObject guard;
    std::optional<int> delivered;

    whenDone(valueAfter(&clock, 2s, 7), &guard, [&delivered](int value) { delivered = value; });
    // Exactly the delay, so the sleep is due, and the value must have arrived by the time this
    // call returns.
    clock.advance(2s);

    EXPECT_EQ(delivered, 7);
}

TEST(WhenDone, drops_the_value_when_the_guard_is_gone) {
    ManualClock clock;
    auto *guard = new QObject;
    bool called = false;

    whenDone(valueAfter(&clock, 2s, 7), guard, [&called](int) { called = true; });
    // The sleep is still pending, so the coroutine produces its 7 after the receiver has gone.
    delete guard;
    clock.advance(2s);

    EXPECT_FALSE(called);
}

TEST(WhenDone, calls_nothing_for_a_cancelled_task) {
    ManualClock clock;
    QObject guard;
    bool called = false;
    CancellationToken token;

    whenDone(clock.sleep(2s, token), &guard, [&called] { called = true; });
    token.cancel();
    // Gives a cancellation that travels through the event loop the chance to arrive before the
    // clock reaches the end of the sleep.
    test::deliverPostedEvents();
    clock.advance(2s);

    EXPECT_FALSE(called);
}

TEST(BlockingWait, gives_up_after_its_time_out_and_leaves_the_task_running) {
    ManualClock clock;
    auto slow = valueAfter(&clock, 1h, 1);

    // The clock stands still during this wait, so the 5 ms have to pass in real time.
    EXPECT_THROW(blockingWait(std::move(slow), 5ms), std::runtime_error);
    clock.advance(1h); // the abandoned wait must not touch the returned blockingWait's state
}
