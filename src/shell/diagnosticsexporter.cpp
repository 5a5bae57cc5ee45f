/*
 * Runs the diagnostics export as one straight sequence: choose a path, build the report, write it,
 * then reveal and announce it, or log and show the failure. Each contact with the user goes
 * through the functions of Desktop, and systemDesktop fills these with real dialogs, while the log
 * paths and system details come from the sources function. The functions systemDesktop returns can
 * outlive the widgets they were made for, so they hold guarded pointers. Nothing is built or
 * written until a path has been chosen.
 */
#include "shell/diagnosticsexporter.h"

#include "design/filereveal.h"
#include "shell/confirmationprompt.h"
#include "shell/filedialogfit.h"
#include "shell/modalstack.h"
#include "platform/clock.h"
#include "services/filelogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace tarvel {

DiagnosticsExporter::DiagnosticsExporter(Dependencies dependencies)
    : m_dependencies(std::move(dependencies)) {
}

void DiagnosticsExporter::exportReport() {
    // The clock is the injected one, so the name follows the same time source as the report.
    const QString proposedName = DiagnosticsReport::proposedFileName(m_dependencies.clock.now().toLocalTime());
    const std::optional<QString> path = m_dependencies.desktop.chooseSaveFile(proposedName);
    // An empty path is treated like a cancelled choice: no file, no message and no log line.
    if (!path || path->isEmpty())
        return;
    // Encoded before writing, so that the size compared below is in bytes and not in characters.
    const QByteArray report = DiagnosticsReport::build(m_dependencies.sources(), m_dependencies.clock).toUtf8();

    // QSaveFile writes to a temporary file and replaces the target only in commit. If opening,
    // writing or committing fails, the chain stops there and a file already at the path keeps its
    // old content.
    QSaveFile file(*path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(report) == report.size() && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        m_dependencies.logger.error(QStringLiteral("Failed to write diagnostics: ") + reason, QStringLiteral("app"));
        m_dependencies.desktop.showFailure(reason);
        return;
    }
    m_dependencies.desktop.reveal(*path);
    m_dependencies.logger.info(QStringLiteral("Diagnostics exported to ") + *path, QStringLiteral("app"));
    // Only showSaved may be left unset; the other three functions are called without a check and
    // must be filled in.
    if (m_dependencies.desktop.showSaved)
        m_dependencies.desktop.showSaved(*path);
}

DiagnosticsExporter::Desktop DiagnosticsExporter::systemDesktop(QWidget *parent, ModalStack *notices) {
    QPointer<QWidget> guardedParent(parent);
    QPointer<ModalStack> guardedNotices(notices);
    Desktop desktop;
    desktop.chooseSaveFile = [guardedParent](const QString &proposedName) -> std::optional<QString> {
        QFileDialog dialog(guardedParent, QObject::tr("Export Diagnostics"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QObject::tr("Plain text (*.log *.txt)"));
        dialog.setLabelText(QFileDialog::Accept, QObject::tr("Export"));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The documents folder can be named by the system and yet not exist, in which case the
        // dialog starts in the home folder.
        dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
        dialog.selectFile(proposedName);
        // The fit measures the parent's window, so it runs once the dialog has its parent and
        // before it is shown.
        fitFileDialog(dialog);
        // Qt's own dialog (no desktop dialog is used) has room for a line under its fields.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(new QLabel(QObject::tr("Save this file and share it with the developer to help "
                                                   "diagnose issues.")),
                            grid->rowCount(), 0, 1, -1);
        // exec runs its own event loop, so the rest of the application goes on working while the
        // dialog is open.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    desktop.reveal = [](const QString &path) { revealInFileManager({QUrl::fromLocalFile(path)}); };
    desktop.showFailure = [guardedParent](const QString &reason) {
        QMessageBox alert(QMessageBox::Critical, QObject::tr("Export Failed"), QObject::tr("Export Failed"),
                          QMessageBox::Ok, guardedParent);
        alert.setInformativeText(reason);
        alert.exec();
    };
    desktop.showSaved = [guardedNotices](const QString &path) {
        // With the notice stack gone, the saved file is still revealed and logged, and just this
        // notice is dropped.
        if (!guardedNotices)
            return;
        presentConfirmation(*guardedNotices,
                            ConfirmationPrompt::notice(savedNotice, QObject::tr("Diagnostics Exported"),
                                                       QObject::tr("The report was saved as %1.")
                                                           .arg(QDir::toNativeSeparators(path))));
    };
    return desktop;
}

DiagnosticsReport::Sources DiagnosticsExporter::applicationSources() {
    FileLogger &logger = FileLogger::shared();
    const QString name = QCoreApplication::applicationName();
    // The fallback name covers a process that never set its application name.
    return {SystemInfo::current(), logger.logPath(), logger.previousLogPath(), DiagnosticsReport::crashReportsFolder(),
            name.isEmpty() ? QStringLiteral("Tarvel") : name};
}

} // namespace tarvel
