#include "platform/terminationsignals.h"
#include "support/waituntil.h"

#include <QSignalSpy>

#include <csignal>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

class TerminationSignalsTest : public testing::TestWithParam<int> {};

// Each signal that asks the process to end reaches the event loop as a Qt signal with its number, and
// no longer ends the process (the test process would die here if it did).
TEST_P(TerminationSignalsTest, a_termination_signal_arrives_in_the_event_loop_instead_of_ending_the_process) {
    TerminationSignals catcher;
    QSignalSpy received(&catcher, &TerminationSignals::received);
    ASSERT_EQ(std::raise(GetParam()), 0);
    ASSERT_TRUE(test::waitUntil([&received] { return !received.isEmpty(); }));
    EXPECT_EQ(received.takeFirst().at(0).toInt(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, TerminationSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A signal the process ignored before (as `nohup` starts it) stays ignored, the others are reported in
// the order they came, and once the object is gone the handlers that were there before are back.
TEST(TerminationSignals, keeps_ignored_signals_ignored_and_restores_the_previous_handlers) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        TerminationSignals catcher;
        QSignalSpy received(&catcher, &TerminationSignals::received);
        std::raise(SIGHUP);
        std::raise(SIGINT);
        std::raise(SIGTERM);
        ASSERT_TRUE(test::waitUntil([&received] { return received.size() == 2; }));
        EXPECT_EQ(received.at(0).at(0).toInt(), SIGINT);
        EXPECT_EQ(received.at(1).at(0).toInt(), SIGTERM);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    ::sigaction(SIGHUP, &before, nullptr);
}

} // namespace
