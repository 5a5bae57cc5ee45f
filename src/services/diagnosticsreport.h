#pragma once

#include "services/systeminfo.h"

#include <QDateTime>
#include <QString>

namespace tarvel {

class Clock;

// The plain-text report a user shares with the developer when something goes wrong: version and build,
// the system, the current and previous application log, and the newest two crash reports of our own
// crash folder. Reading a part never fails the report: a missing part says so in its place.
//
//   DiagnosticsReport::Sources sources{SystemInfo::current(), logger.logPath(), logger.previousLogPath(),
//                                      DiagnosticsReport::crashReportsFolder(), QStringLiteral("Tarvel")};
//   const QString text = DiagnosticsReport::build(sources, clock);
//
// Reads files only; usable from any thread.
class DiagnosticsReport final {
public:
    DiagnosticsReport() = delete;

    struct Sources {
        SystemInfo system;
        QString currentLogPath;
        QString previousLogPath;
        QString crashReportsFolder;
        // Crash reports are the files whose names begin with it (letter case counts).
        QString applicationName;
    };

    // The application's crash folder, "CrashReports" in the support folder; empty without one. The crash
    // reporter writes it; an empty or absent folder is the normal case.
    static QString crashReportsFolder();

    // The report, its time stamp `clock`'s now in UTC.
    static QString build(const Sources &sources, const Clock &clock);

    // The two crash reports whose file names sort last, newest first, joined by a separator line;
    // "(none)" when there is none, "(could not read crash reports)" when the folder cannot be listed.
    static QString collectCrashReports(const QString &folder, const QString &applicationName);

    // "tarvel-diagnostics-2026-01-31-0905.log" for a local time of 31 January 2026, 09:05.
    static QString proposedFileName(const QDateTime &localTime);
};

} // namespace tarvel
