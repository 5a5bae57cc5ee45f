// The paths the assets hold are made by a task on a pool thread while the import worker waits for them:
// however that task ends, the wait ends with it.

#include "library/heldfilepaths.h"
#include "platform/poolrun.h"
#include "support/allocationhooks.h"
#include "support/sampleasset.h"

#include <QDateTime>
#include <QUnhandledException>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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

// The build's own work fails part-way (memory runs out while it makes the paths): every question waiting for
// it is answered as for a failed build, and the build's task ends with the error.
TEST(HeldFilePathsTest, a_build_that_throws_inside_its_run_ends_every_wait_and_its_task_with_the_error) {
    auto paths = std::make_shared<HeldFilePaths>();
    const AssetList list{
        plainImageAsset(QStringLiteral("a"), QStringLiteral("2025/03/a.png"), QDateTime::currentDateTimeUtc())};
    const std::shared_ptr<HeldFilePaths::Build> build = paths->startBuilding();
    std::vector<std::future<Answer>> asked;
    for (const QString &path : {QStringLiteral("2025/03/a.png"), QStringLiteral("2025/03/free.png")})
        asked.push_back(askOnAnotherThread(paths, path));

    QFuture<void> task = runOnPool([build, list] {
        failNextAllocationOnThisThread();
        build->run(list);
    });

    try {
        task.waitForFinished();
        ADD_FAILURE() << "the task ended without the error";
    } catch (const QUnhandledException &unhandled) {
        EXPECT_THROW(std::rethrow_exception(unhandled.exception()), std::bad_alloc);
    }
    for (std::future<Answer> &question : asked) {
        ASSERT_EQ(question.wait_for(30s), std::future_status::ready) << "the wait outlived the build";
        const Answer answer = question.get();
        EXPECT_FALSE(answer.made);
        EXPECT_TRUE(answer.held) << "nothing is known of the names, so none is free";
    }
    EXPECT_TRUE(paths->hasFailed());
}

} // namespace
} // namespace tarvel::test
