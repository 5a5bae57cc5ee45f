// A process named by its id and start time: a later launch tells whether it still runs, also once another
// process has taken its id, and reads back only names this form writes (they come from a shared folder).

#include "platform/processidentity.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

TEST(ProcessIdentity, runs_while_its_process_runs_and_not_once_its_id_is_taken_or_free) {
    const ProcessIdentity self = ProcessIdentity::current();
    EXPECT_TRUE(self.isRunning());
    EXPECT_FALSE((ProcessIdentity{self.pid, self.startTime + 1}.isRunning()))
        << "its id taken by a later process";

    // No process has an id beyond the system's largest.
    QFile largest(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(largest.open(QIODevice::ReadOnly));
    const qint64 pidMax = largest.readAll().trimmed().toLongLong();
    ASSERT_GT(pidMax, 0);
    EXPECT_FALSE((ProcessIdentity{pidMax + 1, self.startTime}.isRunning()));
}

TEST(ProcessIdentity, reads_back_only_what_it_writes) {
    const ProcessIdentity self = ProcessIdentity::current();
    EXPECT_EQ(ProcessIdentity::parse(self.text()), self);
    EXPECT_EQ(ProcessIdentity::parse(u"42.1234567"), (ProcessIdentity{42, 1234567}));
    for (const QString &text :
         {QString(), QStringLiteral("42"), QStringLiteral("42."), QStringLiteral(".7"), QStringLiteral("0.7"),
          QStringLiteral("-4.7"), QStringLiteral("4.-7"), QStringLiteral("4.7.1"), QStringLiteral("+4.7"),
          QStringLiteral("4 .7"), QStringLiteral("abc123"), QStringLiteral("99999999999999999999999.1")})
        EXPECT_EQ(ProcessIdentity::parse(text), std::nullopt) << text.toStdString();
}

} // namespace
