#include "shell/singleinstance.h"
#include "support/waituntil.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tarvel;

namespace {

TEST(SingleInstance, a_second_launch_hands_its_links_to_the_first_and_stops) {
    const QString name = QStringLiteral("tarvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_FALSE(first.handOverOrTakeLock({}));
    first.listen();
    ASSERT_TRUE(first.isListening());
    QSignalSpy received(&first, &SingleInstance::urlsReceived);

    SingleInstance second(name);
    EXPECT_TRUE(second.handOverOrTakeLock({QUrl(QStringLiteral("tarvel://open")), QUrl(QStringLiteral("TARVEL:x"))}));
    ASSERT_TRUE(received.wait(int(test::generousWait.count())));
    const auto urls = received.first().first().value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl(QStringLiteral("tarvel://open")));

    SingleInstance third(name);
    EXPECT_TRUE(third.handOverOrTakeLock({}));
    ASSERT_TRUE(received.wait(int(test::generousWait.count())));
    EXPECT_TRUE(received.last().first().value<QList<QUrl>>().isEmpty()) << "a plain second launch";
}

// An instance that is ending has stopped listening but still holds the lock until its process is gone: a
// launch then must not start beside it.
TEST(SingleInstance, a_launch_that_finds_the_lock_held_and_nobody_listening_does_not_start) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("tarvel-test"));
    auto ending = std::make_unique<SingleInstance>(name);
    ASSERT_FALSE(ending->handOverOrTakeLock({}));
    ending->listen();
    ending.reset(); // listening no more; its lock stays with this process

    SingleInstance late(name, std::chrono::milliseconds(300));
    EXPECT_TRUE(late.handOverOrTakeLock({})) << "told to exit";
    EXPECT_FALSE(late.isListening());
}

// The instance takes the lock at once but listens only once its window is up: a launch in between waits
// for it and then hands its links over.
TEST(SingleInstance, a_launch_while_the_first_is_starting_waits_and_hands_over) {
    const QString name = QStringLiteral("tarvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_FALSE(first.handOverOrTakeLock({}));
    QSignalSpy received(&first, &SingleInstance::urlsReceived);

    // The other launch is another process; a thread of its own stands in for it.
    std::atomic<int> secondExits = -1;
    std::atomic<bool> secondStarted = false;
    std::thread second([&] {
        SingleInstance launch(name);
        secondStarted = true;
        secondExits = launch.handOverOrTakeLock({QUrl(QStringLiteral("tarvel://open"))}) ? 1 : 0;
    });
    // The first is still building its window: it holds the lock but does not listen.
    ASSERT_TRUE(test::waitUntil([&] { return secondStarted.load(); }));
    EXPECT_EQ(secondExits, -1) << "the second launch waits while the first starts";
    first.listen();
    const bool handedOver = received.wait(int(test::generousWait.count()));
    second.join();
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(received.first().first().value<QList<QUrl>>(), QList<QUrl>{QUrl(QStringLiteral("tarvel://open"))});
    EXPECT_EQ(secondExits, 1) << "told to exit";
}

TEST(SingleInstance, only_arguments_with_a_scheme_count_as_links) {
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {QStringLiteral("tarvel"), QStringLiteral("tarvel://library"), QStringLiteral("--verbose"),
         QStringLiteral("/home/me/file.png"), QStringLiteral("C:thing")});
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().scheme(), QStringLiteral("tarvel"));
}

} // namespace
