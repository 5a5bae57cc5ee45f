#include "support/descriptorleakcheck.h"
#include "support/childprocessreportcheck.h"
#include "support/waituntil.h"

#include "platform/threadpools.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// Qt drops a pointer move to where the pointer already is, and remembers that place across tests: a test
// whose hover goes where an earlier test left the pointer would see no hover. Each test starts with the
// pointer far from every window.
class PointerReset final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        QCursor::setPos(-10000, -10000);
        QCoreApplication::processEvents();
    }
};

// The program ends as the application does. The wake-ups of work the last test's objects cancelled as they
// went are delivered, and that work ends: its suspended frames are freed, where between tests the next
// test's events deliver them. The pools the application waits for at its quit are waited for: a task still
// drawing as the program tears Qt down crashed it.
void endAsTheApplicationEnds() {
    QCoreApplication::sendPostedEvents();
    tarvel::waitForPoolsWaitedAtQuit(QDeadlineTimer(tarvel::test::generousWait));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Every test executable runs inside a Qt application so that event loops, timers, threads, image
// codecs and widgets behave as they do in the app. Tests run headless on the offscreen platform.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists every program's tests: a listing runs no test, and a Qt application would load the
    // platform plugin and the fonts first, which wait on fontconfig's cache whenever another process
    // rebuilds it.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerReset);
    // After the pointer's reset, whose events may open what a first window needs.
    ::testing::UnitTest::GetInstance()->listeners().Append(new tarvel::test::DescriptorLeakCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tarvel::test::ChildProcessReportCheck);
    const int status = RUN_ALL_TESTS();
    endAsTheApplicationEnds();
    // CTest names the code that tells it the run passed with skips (cmake/TarvelTargets.cmake); a
    // failure keeps its own code, so a skip never hides it.
    const int skippedExitCode = qEnvironmentVariableIntValue("TARVEL_TEST_SKIPPED_EXIT_CODE");
    if (status == 0 && skippedExitCode != 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skippedExitCode;
    return status;
}
