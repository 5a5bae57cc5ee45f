/*
 * Tests a clock moved by hand, the system clock, and the sleeps and delayed work items built on
 * them. With the manual clock nothing falls due until advance() is called, so these tests check
 * exact milliseconds without real waiting. The system clock tests use delays of a few milliseconds
 * and wait for the result. Calls run on the thread of their context object, so results from an
 * actor's thread are awaited and held in atomics.
 */
#include "platform/actorexecutor.h"
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"
#include "platform/delayedworkitem.h"
#include "platform/manualclock.h"
#include "platform/systemclock.h"
#include "support/waituntil.h"

#include <QAbstractEventDispatcher>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tarvel;

namespace {

// Turns the clock's time into an offset from the test's start, so that expectations can be written
// as plain milliseconds.
qint64 msecsSince(const QDateTime &start, const Clock &clock) {
    return start.msecsTo(clock.now());
}

} // namespace

TEST(ManualClock, runs_due_calls_in_due_order_each_at_its_due_time) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QStringList fired;
    // The returned callback reads the clock when it runs, not when it is scheduled, so each entry
    // shows the time the clock told during that call.
    const auto record = [&](const char *name) {
        return [&, name] {
            fired << QStringLiteral("%1@%2").arg(name).arg(msecsSince(start, clock));
        };
    };
    // The returned handles are dropped here and the calls still run: a ScheduledCall, unlike a
    // token's Registration, does not withdraw its call when it is destroyed.
    clock.callAfter(300ms, &context, record("c"));
    clock.callAfter(100ms, &context, record("a1"));
    clock.callAfter(200ms, &context, record("b"));
    clock.callAfter(100ms, &context, record("a2"));

    // Time stops at 100 and 200 on its way to 250, and calls due together run in the order they
    // were scheduled, a1 before a2. The call due at 300 stays pending until the next advance of
    // 50.
    clock.advance(250ms);
    EXPECT_EQ(fired, QStringList({"a1@100", "a2@100", "b@200"}));
    EXPECT_EQ(msecsSince(start, clock), 250);
    EXPECT_EQ(clock.pendingCount(), 1);

    clock.advance(50ms);
    EXPECT_EQ(fired.last(), QStringLiteral("c@300"));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ManualClock, runs_a_call_made_by_a_call_when_it_falls_due_within_the_same_advance) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QList<qint64> firedAt;
    clock.callAfter(2s, &context, [&] {
        firedAt << msecsSince(start, clock);
        // Scheduled while the clock stands at 2000, so it falls due at 12000, still inside the
        // advance to 60000. Counting from the end of the advance would make it 70000 and it would
        // not run.
        clock.callAfter(10s, &context, [&] { firedAt << msecsSince(start, clock); });
    });

    clock.advance(60s);

    EXPECT_EQ(firedAt, QList<qint64>({2000, 12000}));
}

// A deadline read from the clock and scheduled after time moved on still falls due at that deadline, and one
// already passed at the next advance: a look scheduled from another thread while a test advances the clock
// is not shifted by the advance.
TEST(ManualClock, runs_a_call_at_its_absolute_time_however_far_time_moved_since_it_was_read) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QList<qint64> firedAt;
    const QDateTime deadline = clock.now().addMSecs(1000);
    clock.advance(600ms);
    clock.callAt(deadline, &context, [&] { firedAt << msecsSince(start, clock); });
    // Already 500 ms overdue when it is scheduled, since the clock stands at 600.
    clock.callAt(start.addMSecs(100), &context, [&] { firedAt << msecsSince(start, clock); });

    // The overdue call runs at 600, as time never moves back to its due time of 100. The clock
    // then stands at 601, and 399 more brings it exactly to the deadline at 1000.
    clock.advance(1ms);
    EXPECT_EQ(firedAt, QList<qint64>({600}));
    clock.advance(399ms);
    EXPECT_EQ(firedAt, QList<qint64>({600, 1000}));
}

TEST(ManualClock, skips_cancelled_calls_and_calls_whose_context_is_gone) {
    ManualClock clock;
    QObject context;
    auto *shortLived = new QObject;
    int runs = 0;
    ScheduledCall cancelled = clock.callAfter(1s, &context, [&] { ++runs; });
    clock.callAfter(1s, shortLived, [&] { ++runs; });
    ScheduledCall kept = clock.callAfter(1s, &context, [&] { ++runs; });

    cancelled.cancel();
    delete shortLived;
    // Of the three calls, the cancelled one and the one whose context was deleted no longer count,
    // even before time moves.
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_TRUE(kept.isPending());
    clock.advance(1s);

    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(kept.isPending());
    EXPECT_FALSE(cancelled.isPending());
}

TEST(ManualClock, runs_a_call_on_its_contexts_thread) {
    ManualClock clock;
    ActorExecutor actor(QStringLiteral("Timers"));
    QThread *actorThread = blockingWait(actor.call([] { return QThread::currentThread(); }));
    std::atomic<QThread *> ranOn = nullptr;

    clock.callAfter(10s, actor.context(), [&ranOn] { ranOn = QThread::currentThread(); });
    // The call is handed to the actor's thread, so it may not have run yet when advance() returns;
    // hence the wait below.
    clock.advance(10s);

    ASSERT_TRUE(test::waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, actorThread);
}

TEST(ClockSleep, resumes_when_the_clock_reaches_the_end_of_the_wait) {
    ManualClock clock;
    bool resumed = false;
    // The pointers are parameters because a coroutine copies those into its own frame, whereas
    // captures would stay in the lambda object and depend on its lifetime.
    auto sleeper = [](ManualClock *clock, bool *resumed) -> QCoro::Task<void> {
        co_await clock->sleep(10s);
        *resumed = true;
    };

    // A QCoro task runs at once up to its first suspension, so the sleep is counted from before
    // the first advance and ends at 9999 + 1 ms.
    auto task = sleeper(&clock, &resumed);
    clock.advance(9999ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
}

TEST(ClockSleep, ends_at_once_with_cancellation_error_when_its_token_is_cancelled) {
    ManualClock clock;
    CancellationToken token;
    auto sleeping = clock.sleep(60s, token);

    // The clock is never advanced in this test, so only the cancellation can end the wait. The
    // empty pending count afterwards shows that the wake-up at 60 s was withdrawn too.
    token.cancel();

    EXPECT_THROW(blockingWait(std::move(sleeping)), CancellationError);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ClockSleep, with_a_token_already_cancelled_does_not_wait) {
    ManualClock clock;
    CancellationToken token;
    token.cancel();

    EXPECT_THROW(blockingWait(clock.sleep(60s, token)), CancellationError);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SystemClock, tells_the_time_in_utc) {
    const QDateTime now = SystemClock::instance().now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    // The two times are read one after the other, so a second may turn over between them.
    EXPECT_LE(qAbs(now.secsTo(QDateTime::currentDateTimeUtc())), 1);
}

TEST(SystemClock, runs_a_delayed_call_on_its_contexts_thread_unless_cancelled) {
    SystemClock &clock = SystemClock::instance();
    ActorExecutor actor(QStringLiteral("Timers"));
    std::atomic<QThread *> ranOn = nullptr;
    std::atomic<bool> cancelledRan = false;
    std::atomic<bool> laterRan = false;

    clock.callAfter(3ms, actor.context(), [&cancelledRan] { cancelledRan = true; }).cancel();
    clock.callAfter(2ms, actor.context(), [&ranOn] { ranOn = QThread::currentThread(); });
    // A thread's timers fire in the order they fall due: once this one has run, the cancelled one was due.
    clock.callAfter(10ms, actor.context(), [&laterRan] { laterRan = true; });

    // Waiting for ranOn alone could end after about 2 ms, before the cancelled call's 3 ms were
    // up, and would prove nothing about it.
    ASSERT_TRUE(test::waitUntil([&] { return ranOn != nullptr && laterRan; }));
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_FALSE(cancelledRan);
}

// A call's timer goes with its context: the thread keeps no timer for a context that is gone, however long
// before its call would have fallen due. Qt's own single-shot timers are held by the thread's event
// dispatcher until they fall due.
TEST(SystemClock, keeps_no_timer_for_a_context_that_is_gone) {
    SystemClock &clock = SystemClock::instance();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // The dispatcher may hold children of its own, so the test compares with this count rather
    // than with zero.
    const qsizetype held = dispatcher->children().size();
    bool ran = false;
    for (int i = 0; i < 100; ++i) {
        // Destroyed at the end of each turn, an hour before its call is due. A hundred turns would
        // leave a hundred timers behind if they outlived their contexts.
        QObject context;
        clock.callAfter(1h, &context, [&ran] { ran = true; });
    }
    test::deliverPostedEvents();
    EXPECT_EQ(dispatcher->children().size(), held);
    EXPECT_FALSE(ran);
}

TEST(SystemClock, sleep_resumes_on_the_sleeping_thread) {
    auto sleeper = []() -> QCoro::Task<QThread *> {
        co_await SystemClock::instance().sleep(2ms);
        co_return QThread::currentThread();
    };
    // The sleep resumes on this very thread, so blockingWait has to keep its events running while
    // it waits.
    EXPECT_EQ(blockingWait(sleeper()), QThread::currentThread());
}

TEST(DelayedWorkItem, coalesces_a_burst_of_schedules_into_one_run_after_the_last) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QList<qint64> runsAt;
    // Each schedule replaces the one before it. They are made at 0, 50 and 100 ms, so the only run
    // is due at 100 + 200 = 300; at 299 nothing has run, and no run shows at 200 or 250.
    DelayedWorkItem item(clock, &context, [&] { runsAt << msecsSince(start, clock); });

    item.schedule(200ms);
    clock.advance(50ms);
    item.schedule(200ms);
    clock.advance(50ms);
    item.schedule(200ms);
    EXPECT_TRUE(item.isPending());
    clock.advance(199ms);
    EXPECT_TRUE(runsAt.isEmpty());
    clock.advance(1s);

    EXPECT_EQ(runsAt, QList<qint64>({300}));
    EXPECT_FALSE(item.isPending());
}

TEST(DelayedWorkItem, does_not_run_when_cancelled_or_destroyed) {
    ManualClock clock;
    QObject context;
    int runs = 0;
    DelayedWorkItem cancelled(clock, &context, [&] { ++runs; });
    // Held by pointer so that the item can be destroyed while its context lives on, which leaves
    // the item's own end as the reason its call is dropped.
    auto destroyed = std::make_unique<DelayedWorkItem>(clock, &context, [&] { ++runs; });

    cancelled.schedule(200ms);
    destroyed->schedule(200ms);
    cancelled.cancel();
    destroyed.reset();
    clock.advance(1s);

    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(cancelled.isPending());
}
