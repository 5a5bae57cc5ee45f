/*
 * From construction on, children inherit options that send their sanitizer reports to a temporary
 * folder; after each test its files are read, deleted and searched, and a match fails the test.
 */
#include "support/childprocessreportcheck.h"

#include "support/childreportfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tarvel::test {

namespace {

// What AddressSanitizer, LeakSanitizer, ThreadSanitizer and UndefinedBehaviorSanitizer open a report with.
bool holdsAReport(const QString &errors) {
    // The second form is needed because UndefinedBehaviorSanitizer's messages do not carry the
    // tool's name.
    static const QRegularExpression report(QStringLiteral("(ERROR|WARNING): \\w*Sanitizer|runtime error:"));
    return report.match(errors).hasMatch();
}

} // namespace

ChildProcessReportCheck::ChildProcessReportCheck() {
    sendChildReportsToFiles(QFile::encodeName(m_folder.filePath(QStringLiteral("report"))));
}

void ChildProcessReportCheck::OnTestEnd(const ::testing::TestInfo &) {
    QDir folder(m_folder.path());
    QString reports;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            reports += QString::fromLocal8Bit(file.readAll());
        // Removed even when unreadable, so that no report is counted against a later test too.
        file.remove();
    }
    if (holdsAReport(reports))
        ADD_FAILURE() << "a program the test started reported a fault:\n" << reports.toStdString();
}

} // namespace tarvel::test
