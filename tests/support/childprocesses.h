#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include <sys/types.h>

// What a test sees of the processes its program starts, from outside them, as the system shows them: which
// run, how much processor time the ended ones spent, and the limits each runs under.
namespace tarvel::test {

// The processes this process started that run the program named `fileName` (the file, without its folder).
QList<pid_t> childProcessesRunning(const QString &fileName);

// The processor time spent by the child processes this process started and has seen end, all of them
// together: the difference across a call is what the processes of that call spent.
std::chrono::nanoseconds endedChildrenProcessorTime();

// The soft limit of process `pid` named `limit` as /proc shows it ("Max open files", "Max address space");
// none when it is unlimited or the process is gone.
std::optional<qint64> softLimit(pid_t pid, const QString &limit);

} // namespace tarvel::test
