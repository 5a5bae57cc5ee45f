#pragma once

#include "services/diagnosticsreport.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarvel {

class Clock;
class FileLogger;
class ModalStack;

// The "Export Diagnostics..." command: asks where to save "tarvel-diagnostics-<local time>.log", writes
// the diagnostics report there (all or nothing), shows it in the file manager, tells the user where it
// went and logs it. A
// write that fails is logged as an error and told in an "Export Failed" alert; a cancelled choice does
// nothing. The desktop's dialogs sit behind `Desktop`, so tests choose, reveal and fail silently.
//
//   DiagnosticsExporter exporter({FileLogger::shared(), SystemClock::instance(), sources,
//                                 DiagnosticsExporter::systemDesktop(&window, &window.modalStack())});
//   exporter.exportReport();
//
// A main-thread object.
class DiagnosticsExporter final {
public:
    struct Desktop {
        // The file the user chose for `proposedName`; none when the choice was cancelled.
        std::function<std::optional<QString>(const QString &proposedName)> chooseSaveFile;
        // Shows the saved file in the file manager.
        std::function<void(const QString &path)> reveal;
        // Tells the user that the report could not be written, and why.
        std::function<void(const QString &reason)> showFailure;
        // Tells the user where the report went: the file manager may not show it (none runs, or it opens
        // behind the window).
        std::function<void(const QString &path)> showSaved;
    };

    struct Dependencies {
        FileLogger &logger;
        const Clock &clock;
        // Read when the report is built, so the current log holds every line written until then.
        std::function<DiagnosticsReport::Sources()> sources;
        Desktop desktop;
    };

    explicit DiagnosticsExporter(Dependencies dependencies);

    // The whole export; see above.
    void exportReport();

    // The application's: a save dialog over `parent`, the file manager over D-Bus (else the folder
    // opened), a critical alert, and a notice on `notices` that names the saved file.
    static Desktop systemDesktop(QWidget *parent, ModalStack *notices);
    // The notice that names the saved file, as the window's other notices tell what happened.
    static inline const QString savedNotice = QStringLiteral("TarvelDiagnosticsExportedInfo");
    // The report's sources on this machine, with the shared logger's files.
    static DiagnosticsReport::Sources applicationSources();

private:
    Dependencies m_dependencies;
};

} // namespace tarvel
