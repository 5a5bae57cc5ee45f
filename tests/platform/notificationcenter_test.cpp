/*
 * Checks who receives a posted notification, on which thread and for how long. Each test registers
 * callbacks with observe, passing an owner object, and then posts by name. The owner settles two
 * things: its thread is where the callback runs, and its destruction ends the observation. A post
 * on the owner's own thread is delivered before post returns, while one from elsewhere is queued,
 * so those tests have to wait for it.
 */
#include "platform/actorexecutor.h"
#include "platform/notificationcenter.h"
#include "support/waituntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarvel;

TEST(NotificationCenter, delivers_at_once_to_observers_of_the_name_on_the_posting_thread) {
    NotificationCenter center;
    QObject owner;
    QObject sender;
    QList<Notification> received;
    int otherNames = 0;
    center.observe(QStringLiteral("importProgressChanged"), &owner,
                   [&](const Notification &notification) { received << notification; });
    center.observe(QStringLiteral("libraryDidOpen"), &owner, [&](const Notification &) { ++otherNames; });

    const QVariantMap progress{{"current", 3}, {"total", 10}, {"isImporting", true}};
    center.post(QStringLiteral("importProgressChanged"), &sender, progress);

    // Stops here unless exactly one arrived, since the checks below index the list. No waiting is
    // needed because delivery happened inside post.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name, QStringLiteral("importProgressChanged"));
    EXPECT_EQ(received[0].object, &sender);
    EXPECT_EQ(received[0].userInfo, progress);
    EXPECT_EQ(otherNames, 0);
}

TEST(NotificationCenter, drops_observers_with_their_owner_and_by_id) {
    NotificationCenter center;
    auto *shortLived = new QObject;
    QObject owner;
    int shortLivedCalls = 0;
    int removedCalls = 0;
    int keptCalls = 0;
    center.observe(QStringLiteral("libraryDidClose"), shortLived,
                   [&](const Notification &) { ++shortLivedCalls; });
    // Shares its owner with the next observer, so removing it by id must leave that one in place.
    const ObserverId removed = center.observe(QStringLiteral("libraryDidClose"), &owner,
                                              [&](const Notification &) { ++removedCalls; });
    center.observe(QStringLiteral("libraryDidClose"), &owner, [&](const Notification &) { ++keptCalls; });

    // Both ways of leaving come before the post, which must then reach only the third observer.
    delete shortLived;
    center.removeObserver(removed);
    center.post(QStringLiteral("libraryDidClose"));

    EXPECT_EQ(shortLivedCalls, 0);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(keptCalls, 1);
}

TEST(NotificationCenter, skips_an_observer_whose_owner_an_earlier_observer_destroyed) {
    NotificationCenter center;
    QObject first;
    auto *second = new QObject;
    bool secondCalled = false;
    // Observers run in the order they were added, so this deletes the second owner while the post
    // is still under way. The center has to look at each owner again just before calling it, not
    // only when the post starts.
    center.observe(QStringLiteral("libraryDidClose"), &first, [&](const Notification &) { delete second; });
    center.observe(QStringLiteral("libraryDidClose"), second,
                   [&](const Notification &) { secondCalled = true; });

    center.post(QStringLiteral("libraryDidClose"));

    EXPECT_FALSE(secondCalled);
}

TEST(NotificationCenter, delivers_a_post_from_another_thread_on_the_observers_thread) {
    NotificationCenter center;
    QObject owner;
    // Atomic because the callback may run on a different thread from the one that reads it.
    std::atomic<QThread *> deliveredOn = nullptr;
    center.observe(QStringLiteral("captureInboxDidChange"), &owner,
                   [&](const Notification &) { deliveredOn = QThread::currentThread(); });

    std::thread poster([&] { center.post(QStringLiteral("captureInboxDidChange")); });
    // Joining first proves that post has returned, so a null here means the delivery was put off.
    // It needs this thread's event loop, which gets to run in the wait below.
    poster.join();
    EXPECT_EQ(deliveredOn, nullptr); // queued, not run on the posting thread

    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST(NotificationCenter, delivers_a_main_thread_post_to_an_observer_living_on_an_actor_thread_there) {
    NotificationCenter center;
    ActorExecutor actor(QStringLiteral("Observer"));
    std::atomic<QThread *> deliveredOn = nullptr;
    // The actor's context is the owner, so the callback belongs to the actor's thread although it
    // is registered from here.
    center.observe(QStringLiteral("libraryDidOpen"), actor.context(),
                   [&](const Notification &) { deliveredOn = QThread::currentThread(); });

    center.post(QStringLiteral("libraryDidOpen"));

    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_NE(deliveredOn, QThread::currentThread());
    EXPECT_EQ(deliveredOn, actor.context()->thread());
}

TEST(NotificationCenter, has_one_default_center) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
