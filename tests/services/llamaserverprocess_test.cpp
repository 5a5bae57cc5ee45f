// The programs the application starts run with the descriptor limit the application itself was started
// with, not the one it raised for its own connections.

#include "platform/descriptorlimit.h"
#include "services/llamaserverprocess.h"
#include "support/waituntil.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace tarvel;
using namespace tarvel::test;

TEST(LlamaServerProcess, starts_its_program_with_the_descriptor_limit_from_before_the_raise) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 2048)
        GTEST_SKIP() << "the hard limit is " << before.rlim_max;
    rlimit started = before;
    started.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &started), 0);
    // As the application does at its start.
    raiseOpenDescriptorLimit(2048);
    ASSERT_EQ(openDescriptorLimit(), 2048);

    QStringList lines;
    bool ended = false;
    QPointer<LlamaServerProcess> process = new LlamaServerProcess(
        [&](const QString &line) { lines << line; }, [&](const ServerExit &) { ended = true; });
    ASSERT_TRUE(process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -n")}));
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(" 1024"))) << lines.front().toStdString();
}
