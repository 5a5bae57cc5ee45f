// Faults of ours planted where a drawing process's report could be lost: leaks on the process's way out after
// it refused a drawing, which its parent's kill right after the refusal cut short, and in the process's own
// GLib allocations, which a suppression of GLib's allocator that every process read hid; and undefined
// behaviour after a refusal, whose report GCC's runtime wrote to the standard error the program sends
// nowhere. The process is the stand-in of plantedfaultsdrawingprocess.cpp, run by the program's own drawing
// process.

#include "sanitizers/plantedfaults.h"

#include "media/svgdrawing.h"
#include "support/childreportfiles.h"
#include "support/drawingprocesstestseam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace plantedfaults {

namespace {

// Has the stand-in refuse a drawing with the fault `fault`, and prints what the tool reported of it.
void refusedDrawingWith(const QByteArray &fault) {
    // The tools write the process's report to a file, as they do for the tests
    // (support/childprocessreportcheck.h).
    QTemporaryDir folder;
    tarvel::test::sendChildReportsToFiles(QFile::encodeName(folder.filePath(QStringLiteral("report"))));
    qputenv("PLANTED_DRAWING_FAULT", fault);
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
    refusedDrawingWith("memory");
}

void leakOfAGLibStringInADrawingProcess() {
    refusedDrawingWith("glib-string");
}

void undefinedBehaviourOnADrawingRefusal() {
    refusedDrawingWith("signed-overflow");
}

} // namespace plantedfaults
