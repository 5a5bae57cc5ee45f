// Leaks of ours planted where a drawing process's report could be lost: on the process's way out after it
// refused a drawing, which its parent's kill right after the refusal cut short; and in the process's own
// GLib allocations, which a suppression of GLib's allocator that every process read hid. The process is
// the stand-in of plantedfaultsdrawingprocess.cpp, run by the program's own drawing process.

#include "sanitizers/plantedfaults.h"

#include "media/svgdrawing.h"
#include "support/drawingprocesstestseam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace plantedfaults {

namespace {

// Has the stand-in refuse a drawing with the leak `leak`, and prints what the tool reported of it.
void refusedDrawingLeaking(const QByteArray &leak) {
    // The tool writes the process's report to a file, as it does for the tests
    // (support/childprocessreportcheck.h).
    QTemporaryDir folder;
    const QByteArray reports = QFile::encodeName(folder.filePath(QStringLiteral("report")));
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "log_path=" + reports);
    qputenv("PLANTED_DRAWING_LEAK", leak);
    QFile drawing(folder.filePath(QStringLiteral("drawing.svg")));
    if (!drawing.open(QIODevice::WriteOnly) ||
        drawing.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>") < 0)
        return;
    drawing.close();

    {
        const tarvel::DrawingProcessTestSeam seam(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/planted-drawing-process"));
        tarvel::SvgDrawing::size(drawing.fileName());
    }

    for (const QString &name : QDir(folder.path()).entryList({QStringLiteral("report*")}, QDir::Files)) {
        QFile report(folder.filePath(name));
        if (report.open(QIODevice::ReadOnly))
            std::fputs(report.readAll().constData(), stderr);
    }
}

} // namespace

void leakOnADrawingRefusal() {
    refusedDrawingLeaking("memory");
}

void leakOfAGLibStringInADrawingProcess() {
    refusedDrawingLeaking("glib-string");
}

} // namespace plantedfaults
