#include "support/drawingprocessreportcheck.h"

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

DrawingProcessReportCheck::DrawingProcessReportCheck()
    : m_errors(m_folder.filePath(QStringLiteral("drawing-process-errors"))) {
    // Read by every drawing process the program starts, its name passed on to the processes it starts.
    qputenv("TARVEL_DRAWING_PROCESS_ERRORS", QFile::encodeName(m_errors));
}

void DrawingProcessReportCheck::OnTestStart(const ::testing::TestInfo &) {
    QFile::remove(m_errors);
}

void DrawingProcessReportCheck::OnTestEnd(const ::testing::TestInfo &) {
    // The processes of the test are gone: each call ends its own before it returns.
    QFile file(m_errors);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString errors = QString::fromLocal8Bit(file.readAll());
    if (holdsAReport(errors))
        ADD_FAILURE() << "a drawing process reported a fault:\n" << errors.toStdString();
}

} // namespace tarvel::test
