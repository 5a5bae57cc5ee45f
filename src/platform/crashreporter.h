#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// Leaves a short report in the crash folder when the program dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT): the signal, the time in UTC, the version and a backtrace. The file is
// "<applicationName>-<yyyy-MM-dd-HHmmss>-<pid>.crash", so the newest report sorts last, as the
// diagnostics report expects.
//
// A process that is crashing can no longer be trusted to allocate, lock or format: everything that can be
// is made ready at install, and the handler itself only does arithmetic and async-signal-safe calls
// (open, write, close, backtrace_symbols_fd, sigaction, raise). It runs on a stack of its own, so that a
// stack overflow is reported too. After writing, the signal is raised again with its default action, so
// the process still ends as it would have (core dump, exit status).
//
//   CrashReporter::install(DiagnosticsReport::crashReportsFolder(), QStringLiteral("Tarvel"),
//                          AppInfo::version() + " (" + AppInfo::build() + ")");
class CrashReporter final {
public:
    CrashReporter() = delete;

    // Creates `folder` and installs the handler for the whole process; a later call replaces what an
    // earlier one prepared. Fails, installing nothing, when the folder cannot be made.
    static VoidResult install(const QString &folder, const QString &applicationName, const QString &version);

    // Loads the unwinder the handler's backtrace uses (its first use allocates and reads the program's
    // unwind tables). install() does it too; calling this first, from any thread, moves that cost off the
    // thread that installs.
    static void loadUnwinder();
};

} // namespace tarvel
