#include "support/childprocessreportcheck.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tarvel::test {

namespace {

// What AddressSanitizer, LeakSanitizer, ThreadSanitizer and UndefinedBehaviorSanitizer open a report with.
bool holdsAReport(const QString &errors) {
    static const QRegularExpression report(QStringLiteral("(ERROR|WARNING): \\w*Sanitizer|runtime error:"));
    return report.match(errors).hasMatch();
}

} // namespace

ChildProcessReportCheck::ChildProcessReportCheck() {
    // This process read its own options when it started: only the children it starts from now on write
    // their reports to files named after this prefix and their process id. LeakSanitizer's reports follow
    // AddressSanitizer's options.
    const QByteArray reports = QFile::encodeName(m_folder.filePath(QStringLiteral("report")));
    for (const char *variable : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        QByteArray options = qgetenv(variable);
        if (!options.isEmpty())
            options += ':';
        qputenv(variable, options + "log_path=" + reports);
    }
}

void ChildProcessReportCheck::OnTestEnd(const ::testing::TestInfo &) {
    QDir folder(m_folder.path());
    QString reports;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            reports += QString::fromLocal8Bit(file.readAll());
        file.remove();
    }
    if (holdsAReport(reports))
        ADD_FAILURE() << "a program the test started reported a fault:\n" << reports.toStdString();
}

} // namespace tarvel::test
