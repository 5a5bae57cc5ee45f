/*
 * Checks that an ActorExecutor runs the calls given to it on one thread of its own, one stretch
 * between awaits at a time, and brings results, exceptions and cancellation back to the caller.
 * Time comes from a ManualClock, so a sleep is due only once a case advances the clock: cases wait
 * until the expected sleeps are pending, then advance, cancel or stop. Later cases stop or destroy
 * an actor while calls are suspended, running or queued. Semaphores mark those moments, and weak
 * pointers show whether what a call held has been freed.
 */
#include "platform/actorexecutor.h"
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"
#include "platform/futurefinished.h"
#include "platform/manualclock.h"
#include "platform/networkreplyfinished.h"
#include "support/pendingsleeps.h"
#include "support/semaphore.h"
#include "support/waituntil.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>
#include <QStringList>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace tarvel;

namespace {

// An actor the way services are written: public methods route through the executor, state is touched only
// on the actor's thread, the executor is the last member.
class Journal final {
public:
    explicit Journal(Clock &clock)
        : m_clock(clock) {}

    // Logs "<name> begin", waits `pause` on the clock, logs "<name> end".
    QCoro::Task<int> write(QString name, std::chrono::milliseconds pause) {
        return m_actor.call(&Journal::writeOnActor, this, name, pause);
    }

    // Counts one step, then waits 100 ms, until cancelled: with a cancellable wait, or with a plain wait
    // followed by a check of the token.
    QCoro::Task<void> countSteps(CancellationToken token, bool cancellableWait) {
        return m_actor.call(&Journal::countStepsOnActor, this, token, cancellableWait);
    }

    QCoro::Task<QThread *> actorThread() {
        // currentThread() is evaluated inside the lambda, on the actor's thread; as an argument it
        // would name the caller's.
        return m_actor.call([] { return QThread::currentThread(); });
    }

    QCoro::Task<int> fail(QString message) {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // which does not fit Task<int>.
        return m_actor.call([](const QString &text) -> int { throw std::runtime_error(text.toStdString()); },
                            message);
    }

    // Read after the calls that wrote them have been awaited.
    QStringList log() const { return m_log; }
    int maxBodiesAtOnce() const { return m_maxBodies; }
    QSet<QThread *> bodyThreads() const { return m_threads; }
    int steps() const { return m_steps; }

private:
    // Marks the synchronous stretch between two awaits, so a second body running meanwhile is seen.
    class Stretch final {
    public:
        explicit Stretch(Journal &journal)
            : m_journal(journal) {
            // The count includes this body: if a second one ran meanwhile, it would see 2 and the
            // recorded peak would stay at 2.
            const int running = ++journal.m_bodies;
            journal.m_maxBodies = std::max(journal.m_maxBodies.load(), running);
            journal.m_threads.insert(QThread::currentThread());
        }
        ~Stretch() { --m_journal.m_bodies; }

    private:
        Journal &m_journal;
    };

    // The first Stretch ends with its block, before the co_await. If it lasted through the sleep,
    // a suspended body would still count as running, and two overlapping writes would report a
    // peak of 2 although they never ran together.
    QCoro::Task<int> writeOnActor(QString name, std::chrono::milliseconds pause) {
        {
            Stretch stretch(*this);
            m_log << name + QStringLiteral(" begin");
        }
        co_await m_clock.sleep(pause);
        Stretch stretch(*this);
        m_log << name + QStringLiteral(" end");
        co_return int(m_log.size());
    }

    // No co_return ends this loop; cancellation leaves it as an exception, from the sleep itself
    // or from the check after it. A step is counted before its wait, so steps() gives the rounds
    // begun, not those completed.
    QCoro::Task<void> countStepsOnActor(CancellationToken token, bool cancellableWait) {
        for (;;) {
            ++m_steps;
            if (cancellableWait) {
                co_await m_clock.sleep(100ms, token);
            } else {
                co_await m_clock.sleep(100ms);
                token.throwIfCancelled();
            }
        }
    }

    // Not owned: the clock has to outlive the journal, so cases declare it first.
    Clock &m_clock;
    QStringList m_log;
    std::atomic<int> m_bodies{0};
    std::atomic<int> m_maxBodies{0};
    QSet<QThread *> m_threads;
    std::atomic<int> m_steps{0};
    // Members are destroyed in reverse order, so the executor goes first and ends its suspended
    // calls while the log and counters they use still exist.
    ActorExecutor m_actor{QStringLiteral("Journal")};
};

} // namespace

TEST(ActorExecutor, lets_a_second_call_in_only_at_the_first_calls_await) {
    ManualClock clock;
    Journal journal(clock);

    // Both calls get under way here without being awaited, which lets their bodies overlap.
    auto first = journal.write(QStringLiteral("A"), 100ms);
    auto second = journal.write(QStringLiteral("B"), 100ms);
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 2)); // both suspended at their wait
    clock.advance(100ms);

    // Each write returns the log's size as it ends: "A end" is the third entry and "B end" the
    // fourth. If B were let in only after A had finished, A would return 2.
    EXPECT_EQ(blockingWait(std::move(first)), 3);
    EXPECT_EQ(blockingWait(std::move(second)), 4);
    EXPECT_EQ(journal.log(), QStringList({"A begin", "B begin", "A end", "B end"}));
    EXPECT_EQ(journal.maxBodiesAtOnce(), 1);
    ASSERT_EQ(journal.bodyThreads().size(), 1);
    EXPECT_NE(*journal.bodyThreads().begin(), QThread::currentThread());
}

TEST(ActorExecutor, runs_calls_from_many_threads_one_at_a_time_in_the_order_each_thread_made_them) {
    ActorExecutor actor(QStringLiteral("Counter"));
    int total = 0; // deliberately unsynchronised: only the actor's thread touches it
    // Starting at -1 lets the first step, i = 0, meet the condition that the last seen value is i
    // - 1.
    std::vector<int> lastSeenPerCaller(4, -1);
    bool inOrder = true;

    std::vector<std::thread> callers;
    std::mutex futuresMutex;
    QList<QFuture<void>> futures;
    for (int caller = 0; caller < 4; ++caller) {
        // caller is copied because the loop variable changes while the threads run. The rest is
        // shared by reference and stays alive, since the threads are joined below.
        callers.emplace_back([&, caller] {
            for (int i = 0; i < 250; ++i) {
                auto future = actor.post([&total, &lastSeenPerCaller, &inOrder, caller, i] {
                    inOrder = inOrder && lastSeenPerCaller[caller] == i - 1;
                    lastSeenPerCaller[caller] = i;
                    ++total;
                });
                // The lock guards only the list. post() is called before it is taken, so the four
                // threads can still reach the executor at the same time.
                std::lock_guard lock(futuresMutex);
                futures << future;
            }
        });
    }
    for (auto &caller : callers)
        caller.join();
    // join() shows only that the work was posted. Waiting for the futures shows that it has run,
    // after which total, at 4 times 250, can be read from this thread.
    for (const auto &future : futures)
        blockingWait(future);

    EXPECT_EQ(total, 1000);
    EXPECT_TRUE(inOrder);
}

TEST(ActorExecutor, starts_its_thread_with_the_first_call_and_stops_at_once_when_never_called) {
    ActorExecutor unused(QStringLiteral("Unused"));
    ActorExecutor used(QStringLiteral("Used"));
    EXPECT_FALSE(unused.isStarted());
    EXPECT_FALSE(used.isStarted());

    QThread *const ranOn = blockingWait(used.call([] { return QThread::currentThread(); }));

    EXPECT_TRUE(used.isStarted());
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(ranOn->objectName(), QStringLiteral("Used"));
    // No thread was ever started here, so stop() has none to end and must not start one either.
    unused.stop();
    EXPECT_FALSE(unused.isStarted());
    EXPECT_THROW(blockingWait(unused.call([] { return 1; })), CancellationError);
}

TEST(ActorExecutor, resumes_a_main_thread_caller_on_the_main_thread) {
    ManualClock clock;
    Journal journal(clock);
    // The journal comes in as a parameter, which is copied into the coroutine's frame; a capture
    // would stay in the lambda object.
    auto caller = [](Journal *journal) -> QCoro::Task<std::pair<QThread *, QThread *>> {
        QThread *actorThread = co_await journal->actorThread();
        co_return std::pair{actorThread, QThread::currentThread()};
    };

    // The coroutine has to resume on this very thread while it waits, so blockingWait must keep
    // handling the thread's events; a plain block would hang.
    const auto [actorThread, resumedOn] = blockingWait(caller(&journal));

    EXPECT_NE(actorThread, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(ActorExecutor, resumes_a_caller_on_another_actor_on_that_actors_thread) {
    ManualClock clock;
    Journal callee(clock);
    ActorExecutor caller(QStringLiteral("Caller"));

    const auto [calleeThread, callerThread, resumedOn] = blockingWait(caller.call(
        [](Journal *callee) -> QCoro::Task<std::tuple<QThread *, QThread *, QThread *>> {
            // Read before the await, to have the caller's thread at hand when comparing it with
            // the thread the coroutine resumes on.
            QThread *const before = QThread::currentThread();
            QThread *const calleeThread = co_await callee->actorThread();
            co_return std::tuple{calleeThread, before, QThread::currentThread()};
        },
        &callee));

    EXPECT_NE(calleeThread, callerThread);
    EXPECT_EQ(resumedOn, callerThread);
}

TEST(ActorExecutor, rethrows_an_exception_of_the_method_from_the_callers_await) {
    ManualClock clock;
    Journal journal(clock);

    // Caught by hand instead of with EXPECT_THROW, so that the text can be compared as well as the
    // type.
    try {
        blockingWait(journal.fail(QStringLiteral("disk on fire")));
        FAIL() << "expected an exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "disk on fire");
    }
}

TEST(ActorExecutor, keeps_a_coroutine_lambdas_captures_alive_across_its_awaits) {
    ManualClock clock;
    ActorExecutor actor(QStringLiteral("Captures"));
    const QString greeting = QStringLiteral("hello");

    // The lambda is a temporary that is gone after this statement, while its coroutine still
    // sleeps. Captures live in the lambda object and not in the coroutine's frame, so the executor
    // must keep that object until the coroutine ends; otherwise copy would dangle when it is read
    // after the sleep.
    auto call = actor.call([&clock, copy = greeting]() -> QCoro::Task<QString> {
        co_await clock.sleep(1s);
        co_return copy + QStringLiteral(" again");
    });
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));
    clock.advance(1s);

    EXPECT_EQ(blockingWait(std::move(call)), QStringLiteral("hello again"));
}

// The parameter selects the kind of wait: true for a sleep that takes the token, false for a plain
// sleep followed by a check.
class ActorCancellation : public ::testing::TestWithParam<bool> {};

TEST_P(ActorCancellation, stops_a_cancelled_call_at_its_next_await) {
    const bool cancellableWait = GetParam();
    ManualClock clock;
    Journal journal(clock);
    CancellationToken token;

    auto call = journal.countSteps(token, cancellableWait);
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));
    clock.advance(100ms);
    // The step count reaches 2 before the second sleep is registered, so both are awaited. If the
    // clock advanced in between, the plain sleep would begin after the advance and never come due.
    ASSERT_TRUE(test::waitUntil([&] { return journal.steps() == 2 && clock.pendingCount() == 1; }));

    token.cancel();
    if (!cancellableWait)
        clock.advance(100ms); // a plain wait ends first; the check after it stops the call

    EXPECT_THROW(blockingWait(std::move(call)), CancellationError);
    // Still 2: the second round was cut short and no third one began.
    EXPECT_EQ(journal.steps(), 2);
}

INSTANTIATE_TEST_SUITE_P(WaitKinds, ActorCancellation, ::testing::Bool(), [](const auto &info) {
    return info.param ? "cancellable_wait" : "plain_wait_then_check";
});

TEST(ActorExecutor, stopping_with_work_pending_fails_the_waiting_callers_without_hanging) {
    ManualClock clock; // never advanced: the first call waits for ever
    ActorExecutor actor(QStringLiteral("Stopping"));
    test::Semaphore started;
    test::Semaphore gate;

    // This call is suspended when the stop comes; the next one is running, and the third is still
    // queued.
    auto suspended = actor.call([&clock]() -> QCoro::Task<int> {
        co_await clock.sleep(1h);
        co_return 1;
    });
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));
    // This body has no await at which it could be stopped. It runs to its end, and its caller
    // still gets 2.
    auto running = actor.call([&started, &gate] {
        started.release();
        gate.acquire();
        return 2;
    });
    // From here on the actor's thread is surely occupied, so the next call has to stay in the
    // queue.
    ASSERT_TRUE(started.tryAcquire(1, 5s));
    auto queued = actor.call([] { return 3; });

    // Another thread opens the gate, so the case does not depend on stop() returning while a body
    // still runs. It waits for isStopped() first, which makes the stop begin before the running
    // body can finish.
    std::thread opener([&] {
        while (!actor.isStopped())
            std::this_thread::yield();
        gate.release();
    });
    actor.stop();
    opener.join();

    EXPECT_THROW(blockingWait(std::move(suspended)), CancellationError);
    EXPECT_EQ(blockingWait(std::move(running)), 2);
    EXPECT_THROW(blockingWait(std::move(queued)), CancellationError);
    // A call made after the stop is not refused on the spot: the error reaches the caller when it
    // awaits the task.
    EXPECT_THROW(blockingWait(actor.call([] { return 4; })), CancellationError);
    EXPECT_TRUE(actor.stopToken().isCancelled());
}

TEST(ActorExecutor, destroying_an_actor_with_a_suspended_call_fails_its_caller) {
    ManualClock clock;
    auto journal = std::make_unique<Journal>(clock);
    auto call = journal->write(QStringLiteral("A"), 1h);
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));

    // Destroys the executor inside the journal while the write is asleep; the caller's task is a
    // separate object and has to receive an error instead of waiting for ever.
    journal.reset();

    EXPECT_THROW(blockingWait(std::move(call)), CancellationError);
}

TEST(ActorExecutor, destroying_an_actor_frees_the_work_it_holds) {
    ManualClock clock; // never advanced: the suspended call waits for ever
    auto actor = std::make_unique<ActorExecutor>(QStringLiteral("Holding"));
    // The stop is watched through the token, a value of the watcher's own: the actor is being destroyed.
    const CancellationToken stopping = actor->stopToken();
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldWatch = held;
    test::Semaphore started;
    test::Semaphore gate;

    auto suspended = actor->call([&clock, held]() -> QCoro::Task<int> {
        co_await clock.sleep(1h);
        co_return *held;
    });
    ASSERT_TRUE(test::waitForPendingSleeps(clock, 1));
    auto running = actor->call([&started, &gate] {
        started.release();
        gate.acquire();
        return 2;
    });
    ASSERT_TRUE(started.tryAcquire(1, 5s));
    auto queued = actor->call([held] { return *held; });
    // Drops the case's own reference, so that only the captures of the suspended and the queued
    // call keep the value alive.
    held.reset();

    std::thread opener([&] {
        while (!stopping.isCancelled())
            std::this_thread::yield();
        gate.release();
    });
    actor.reset();
    opener.join();

    // Checked before the tasks are awaited: destroying the actor must itself free the captures,
    // whether or not anyone fetches the results.
    EXPECT_TRUE(heldWatch.expired());
    EXPECT_THROW(blockingWait(std::move(suspended)), CancellationError);
    EXPECT_THROW(blockingWait(std::move(queued)), CancellationError);
}

namespace {

// The waits a call may be suspended in for as long as its actor runs.
enum class EndlessWait { sleep, future, otherActorsCall, networkReply };

// The pointers are not owned: they refer to objects of the case, which outlive the actor. The
// setup itself is passed by value and so is copied into the coroutine frames.
struct EndlessWaitSetup {
    ManualClock *clock; // never advanced
    QFuture<void> neverFinished;
    ActorExecutor *otherActor; // whose call sleeps on the clock
    QUrl silentServer;         // accepts a connection and never answers
    test::Semaphore *waiting;
};

// Holds `held` in its frame while it waits.
QCoro::Task<void> waitHolding([[maybe_unused]] std::shared_ptr<int> held, EndlessWait wait, EndlessWaitSetup setup) {
    // Tells the case that the call has reached the actor's thread; no await lies between this and
    // the wait chosen below.
    setup.waiting->release();
    switch (wait) {
    case EndlessWait::sleep:
        co_await setup.clock->sleep(1h);
        break;
    case EndlessWait::future:
        co_await futureFinished(setup.neverFinished);
        break;
    case EndlessWait::otherActorsCall: {
        // Only the calling actor is destroyed in the case. The other one goes on sleeping and
        // never delivers a result, so this wait has to be ended from the caller's side.
        QCoro::Task<void> otherCall = setup.otherActor->call(
            [](ManualClock *clock) -> QCoro::Task<void> { co_await clock->sleep(1h); }, setup.clock);
        co_await std::move(otherCall);
        break;
    }
    case EndlessWait::networkReply: {
        // Created inside the coroutine because a QNetworkAccessManager has to be used on the
        // thread it belongs to, here the actor's. The reply is declared after it, so unwinding the
        // frame destroys the reply first.
        QNetworkAccessManager network;
        // Keeps a proxy set up on the machine from coming between the request and the local
        // server.
        network.setProxy(QNetworkProxy::NoProxy);
        const std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(setup.silentServer)));
        co_await networkReplyFinished(reply.get());
        break;
    }
    }
    co_return;
}

// The call's own coroutine awaits another.
QCoro::Task<void> callAwaiting(std::shared_ptr<int> held, EndlessWait wait, EndlessWaitSetup setup) {
    // Puts the wait one frame deeper, so that stopping has to unwind an awaited coroutine as well
    // as the call's own. Moving held on leaves the inner coroutine to hold it.
    co_await waitHolding(std::move(held), wait, setup);
}

} // namespace

class ActorStopUnwinding : public ::testing::TestWithParam<EndlessWait> {};

TEST_P(ActorStopUnwinding, stopping_an_actor_ends_the_wait_of_a_suspended_call_and_frees_what_it_awaits) {
    ManualClock clock;
    ActorExecutor otherActor(QStringLiteral("Other"));
    QPromise<void> never;
    // Started but never finished, so its future stays pending. The promise must outlive the call,
    // since destroying an unfinished QPromise cancels its future and would end the wait.
    never.start();
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which serverPort() reports for the address below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    test::Semaphore waiting;
    auto actor = std::make_unique<ActorExecutor>(QStringLiteral("Stopping"));
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldWatch = held;

    // held is moved into the call, so the case keeps only the weak pointer and cannot itself keep
    // the value alive.
    auto call = actor->call(
        &callAwaiting, std::move(held), GetParam(),
        EndlessWaitSetup{&clock, never.future(), &otherActor,
                         QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), &waiting});
    ASSERT_TRUE(waiting.tryAcquire(1, 5s));
    // The request goes out from the actor's event loop, once the call waits for its reply.
    if (GetParam() == EndlessWait::networkReply) {
        // The limit is 30 seconds, but the wait returns as soon as the connection arrives.
        ASSERT_TRUE(silent.waitForNewConnection(30'000));
    }
    // The clock, the promise, the other actor and the server all still exist and stay silent, so
    // nothing but the stop can end the wait.
    actor.reset();

    // Abandoned, the coroutine awaited by the call kept its frame, and what it holds, for good.
    EXPECT_TRUE(heldWatch.expired());
    EXPECT_THROW(blockingWait(std::move(call)), CancellationError);
}

INSTANTIATE_TEST_SUITE_P(Waits, ActorStopUnwinding,
                         ::testing::Values(EndlessWait::sleep, EndlessWait::future, EndlessWait::otherActorsCall,
                                           EndlessWait::networkReply),
                         [](const auto &info) {
                             // The word returned becomes part of the test's name, where GoogleTest
                             // accepts letters, digits and underscores.
                             switch (info.param) {
                             case EndlessWait::sleep:
                                 return "sleep";
                             case EndlessWait::future:
                                 return "future";
                             case EndlessWait::otherActorsCall:
                                 return "other_actors_call";
                             case EndlessWait::networkReply:
                                 return "network_reply";
                             }
                             return "unknown";
                         });
