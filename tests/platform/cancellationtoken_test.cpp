/*
 * Exercises cancellation seen through copies of a token and through callbacks registered on it.
 * Cancelling marks the shared state at once but only posts the callbacks to their context's
 * thread, so a test has to process events, or wait for the actor's thread, before it looks at the
 * outcome. The registration from onCancel is kept in a variable in each test because ending it
 * withdraws the callback.
 */
#include "platform/actorexecutor.h"
#include "platform/cancellationerror.h"
#include "platform/cancellationtoken.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace tarvel;

TEST(CancellationToken, copies_share_one_state) {
    CancellationToken owner;
    const CancellationToken work = owner;
    EXPECT_FALSE(work.isCancelled());
    EXPECT_NO_THROW(work.throwIfCancelled());

    owner.cancel();

    EXPECT_TRUE(work.isCancelled());
    EXPECT_THROW(work.throwIfCancelled(), CancellationError);
    EXPECT_EQ(owner, work);
    EXPECT_FALSE(owner == CancellationToken());
}

TEST(CancellationToken, runs_cancel_callbacks_later_on_their_contexts_thread) {
    CancellationToken token;
    QObject context;
    int calls = 0;
    auto registration = token.onCancel(&context, [&] { ++calls; });

    token.cancel();
    // A repeated cancel must not post the callback again: the count ends at 1, not 2.
    token.cancel();
    EXPECT_EQ(calls, 0); // never inside cancel()
    QCoreApplication::processEvents();

    EXPECT_EQ(calls, 1);
}

TEST(CancellationToken, runs_a_cancel_callback_on_an_actor_thread_there) {
    CancellationToken token;
    ActorExecutor actor(QStringLiteral("Cancel"));
    // Atomic because the actor's thread writes it while this one polls it.
    std::atomic<QThread *> ranOn = nullptr;
    auto registration = token.onCancel(actor.context(), [&] { ranOn = QThread::currentThread(); });

    token.cancel();

    ASSERT_TRUE(test::waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, actor.context()->thread());
}

TEST(CancellationToken, a_withdrawn_callback_does_not_run) {
    CancellationToken token;
    QObject context;
    bool called = false;
    // The optional lets the test end the registration by hand, before its scope does.
    std::optional<CancellationToken::Registration> registration =
        token.onCancel(&context, [&] { called = true; });

    token.cancel();
    registration.reset(); // withdrawn after cancel() posted it, before it ran
    QCoreApplication::processEvents();

    EXPECT_FALSE(called);
}

TEST(CancellationToken, posts_a_callback_registered_after_cancellation) {
    CancellationToken token;
    QObject context;
    token.cancel();
    bool called = false;

    auto registration = token.onCancel(&context, [&] { called = true; });
    EXPECT_FALSE(called);
    QCoreApplication::processEvents();

    EXPECT_TRUE(called);
}
