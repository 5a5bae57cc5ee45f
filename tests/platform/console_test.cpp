/*
 * Checks that a capture records the lines printed during its lifetime, also when captures nest and
 * when many threads print at once. Recording begins with the capture's construction and ends with
 * its scope, and an inner capture takes no lines away from the outer one.
 */
#include "platform/console.h"
#include "platform/consolecapture.h"
#include "support/qtprinters.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarvel;

TEST(Console, a_capture_collects_the_lines_printed_while_it_lives) {
    Console::print(QStringLiteral("before"));
    // Declared outside the block because the lines must outlast both clear() and the capture
    // itself.
    QStringList seen;
    {
        ConsoleCapture capture;
        Console::print(QStringLiteral("💾 Saved to database: Moodboard"));
        Console::print(QStringLiteral("⚠️ Failed to create tag: x"));
        seen = capture.lines();
        EXPECT_TRUE(capture.contains(QStringLiteral("⚠️ Failed to create tag: x")));
        capture.clear();
        EXPECT_TRUE(capture.lines().isEmpty());
    }
    Console::print(QStringLiteral("after"));
    EXPECT_EQ(seen, QStringList({QStringLiteral("💾 Saved to database: Moodboard"),
                                 QStringLiteral("⚠️ Failed to create tag: x")}));
}

TEST(Console, nested_captures_each_see_the_lines_of_their_own_lifetime) {
    ConsoleCapture outer;
    Console::print(QStringLiteral("one"));
    {
        ConsoleCapture inner;
        Console::print(QStringLiteral("two"));
        EXPECT_EQ(inner.lines(), QStringList({QStringLiteral("two")}));
    }
    EXPECT_EQ(outer.lines(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

TEST(Console, lines_printed_from_many_threads_arrive_whole) {
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    ConsoleCapture capture;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < linesPerThread; ++i)
                Console::print(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    // Joining all threads before reading makes the list complete: 8 × 200 = 1600 lines.
    for (const auto &thread : threads)
        thread->wait();

    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    for (int t = 0; t < threadCount; ++t) {
        // Each thread's lines keep their order.
        qsizetype previous = -1;
        for (int i = 0; i < linesPerThread; ++i) {
            const qsizetype at = lines.indexOf(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            ASSERT_GT(at, previous);
            previous = at;
        }
    }
}
