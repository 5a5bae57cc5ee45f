// The paths the assets hold are made by a task on a pool thread while the import worker waits for them:
// however that task ends, the wait ends with it.

#include "library/heldfilepaths.h"
#include "platform/poolrun.h"
#include "support/sampleasset.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// What a question asked on another thread while the build runs comes back with, once it does.
struct Answer {
    bool made = false;
    bool held = false;
};

std::future<Answer> askOnAnotherThread(const std::shared_ptr<HeldFilePaths> &paths, const QString &path) {
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    // Detached: a wait that never ends must fail the test, not hang it.
    std::thread([paths, path, answer] { answer->set_value({paths->waitUntilMade(), paths->contains(path)}); })
        .detach();
    return future;
}

TEST(HeldFilePathsTest, a_question_waiting_for_a_build_is_answered_once_it_is_made) {
    auto paths = std::make_shared<HeldFilePaths>();
    const std::shared_ptr<HeldFilePaths::Build> build = paths->startBuilding();
    std::future<Answer> asked = askOnAnotherThread(paths, QStringLiteral("2025/03/a.png"));
    build->run({plainImageAsset(QStringLiteral("a"), QStringLiteral("2025/03/a.png"), QDateTime::currentDateTimeUtc())});

    ASSERT_EQ(asked.wait_for(30s), std::future_status::ready);
    const Answer answer = asked.get();
    EXPECT_TRUE(answer.made);
    EXPECT_TRUE(answer.held);
}

TEST(HeldFilePathsTest, a_build_task_that_throws_ends_the_wait_and_no_name_is_handed_out_on_a_guess) {
    auto paths = std::make_shared<HeldFilePaths>();
    std::future<Answer> asked;
    {
        const std::shared_ptr<HeldFilePaths::Build> build = paths->startBuilding();
        asked = askOnAnotherThread(paths, QStringLiteral("2025/03/free.png"));
        QFuture<void> task = runOnPool([build] {
            throw std::runtime_error("the build's task failed before it made the paths");
        });
        try {
            task.waitForFinished();
        } catch (...) {
            // The task's exception, handed on by its future.
        }
    }

    ASSERT_EQ(asked.wait_for(30s), std::future_status::ready) << "the wait outlived the task";
    const Answer answer = asked.get();
    EXPECT_FALSE(answer.made);
    EXPECT_TRUE(answer.held) << "nothing is known of the names, so none is free";
    EXPECT_TRUE(paths->hasFailed());
}

} // namespace
} // namespace tarvel::test
