/*
 * Builds the diagnostics text by appending sections to one string in a fixed order: header, system
 * fields, two logs, crash reports. Each file goes through readText, which yields nothing when it
 * cannot be opened, and build then puts a placeholder in that section. Crash reports are chosen by
 * file name alone, not by file time. No state is kept between calls, so the logs are read afresh
 * for each report.
 */
#include "services/diagnosticsreport.h"

#include "platform/apppaths.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

const QString rule = QStringLiteral("=====================================");

// "App" → "App       : ": each label padded to ten characters.
QString field(const char *label, const QString &value) {
    return QStringLiteral("\n") + QString::fromLatin1(label).leftJustified(10) + QStringLiteral(": ") + value;
}

std::optional<QString> readText(const QString &path) {
    QFile file(path);
    // An existing but empty file gives an empty string, so the placeholders in build stand only
    // for a file that could not be opened.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString DiagnosticsReport::crashReportsFolder() {
    const QString support = AppPaths::applicationSupport();
    // Without this test an empty support path would turn into a relative one, resolved against the
    // working directory.
    return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("CrashReports"));
}

QString DiagnosticsReport::build(const Sources &sources, const Clock &clock) {
    QString report = rule + QStringLiteral("\nTarvel Diagnostics Report\n") + rule + QLatin1Char('\n') +
                     QStringLiteral("Generated : ") + clock.now().toUTC().toString(Qt::ISODate);
    report += field("App", sources.system.version + QStringLiteral(" (") + sources.system.build + QLatin1Char(')'));
    report += field("OS", sources.system.os);
    report += field("CPU", sources.system.cpu);
    report += field("Memory", sources.system.memory);
    report += QStringLiteral("\n") + rule + QStringLiteral("\n\n=== CURRENT SESSION LOG ===\n") +
              readText(sources.currentLogPath).value_or(QStringLiteral("(no log)"));
    report += QStringLiteral("\n\n=== PREVIOUS SESSION LOG ===\n") +
              readText(sources.previousLogPath).value_or(QStringLiteral("(none)"));
    report += QStringLiteral("\n\n=== CRASH REPORTS (last 2) ===\n") +
              collectCrashReports(sources.crashReportsFolder, sources.applicationName);
    return report;
}

QString DiagnosticsReport::collectCrashReports(const QString &folder, const QString &applicationName) {
    const QDir dir(folder);
    // An empty path is tested by itself because QDir takes it for the current directory.
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return QStringLiteral("(could not read crash reports)");
    QStringList names;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (name.startsWith(applicationName, Qt::CaseSensitive))
            names.append(name);
    }
    if (names.isEmpty())
        return QStringLiteral("(none)");
    // Descending text order puts the newest first only if the names carry a sortable date:
    // "Tarvel-2026-01-10" comes before "Tarvel-2026-01-02".
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList texts;
    for (const QString &name : names.mid(0, 2)) {
        // An entry that cannot be opened is dropped, and no third name takes its place.
        if (const std::optional<QString> text = readText(dir.filePath(name)))
            texts.append(*text);
    }
    return texts.join(QStringLiteral("\n\n--- next crash report ---\n\n"));
}

QString DiagnosticsReport::proposedFileName(const QDateTime &localTime) {
    return QStringLiteral("tarvel-diagnostics-") + localTime.toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
           QStringLiteral(".log");
}

} // namespace tarvel
