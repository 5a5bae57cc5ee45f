#pragma once

#include "media/drawingprocess.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/imagefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <chrono>

// Programs a test puts in place of the drawing process (DrawingProcessTestSeam), written into one of its
// folders: one that counts the drawing process's runs, one that draws once let, one that draws small
// pictures only, one that never draws.
namespace tarvel::test {

// A shell script at `path` running `body`, that only its owner may run.
inline bool writeScript(const QString &path, const QByteArray &body) {
    return writeBytes(path, "#!/bin/sh\n" + body) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The drawing process itself, behind a script in `folder` that writes a line to drawingRuns' file each time
// it starts.
inline QString countingDrawingProcess(const QString &folder) {
    const QString script = QDir(folder).filePath(QStringLiteral("counting-drawing-process"));
    const bool written = writeScript(script, "echo run >> \"$0.runs\"\nexec '" +
                                                 QFile::encodeName(DrawingProcess::installedProgram()) + "'\n");
    return written ? script : QString();
}

// The drawing process itself, behind a script in `folder` that tells the drawing's size at once and draws it
// only once the file `release` exists, as a drawing that takes long does. Each run is counted as the counting
// process counts them.
inline QString heldDrawingProcess(const QString &folder, const QString &release) {
    const QString script = QDir(folder).filePath(QStringLiteral("held-drawing-process"));
    const bool written = writeScript(
        script, "echo run >> \"$0.runs\"\nread length\n{ echo \"$length\"; head -c \"$length\"; while [ ! -e '" + QFile::encodeName(release) +
                    "' ]; do sleep 0.05; done; read size; echo \"$size\"; } | exec '" +
                    QFile::encodeName(DrawingProcess::installedProgram()) + "'\n");
    return written ? script : QString();
}

// While one lives, every drawing process is heldDrawingProcess, in `folder`, under limits of 20 s: an
// import's share of them (1 s on the wall clock) ends before the drawings are let go, and a drawing under the
// whole limits waits for letGo(), as a heavy illustration takes long. At its end the drawings are let go and
// ended.
class HeldDrawings final {
public:
    explicit HeldDrawings(const QString &folder)
        : m_release(QDir(folder).filePath(QStringLiteral("release")))
        , m_script(heldDrawingProcess(folder, m_release))
        , m_seam(m_script, {std::chrono::seconds(20), std::chrono::seconds(20)}) {}
    ~HeldDrawings() {
        letGo();
        DrawingProcessTestSeam::endRunningDrawings();
    }
    HeldDrawings(const HeldDrawings &) = delete;
    HeldDrawings &operator=(const HeldDrawings &) = delete;

    // The drawings under way and those after them draw.
    bool letGo() const { return QFile(m_release).open(QIODevice::WriteOnly); }
    // How many drawing processes have started.
    qsizetype runs() const;
    // Whether a drawing process runs: the script, a child of this process until it ends or is ended (what it
    // started is not).
    static bool isDrawing() {
        return !childProcessesRunning(
                    QFileInfo(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath()).fileName())
                    .isEmpty();
    }

private:
    QString m_release;
    QString m_script;
    DrawingProcessTestSeam m_seam;
};

// The drawing process itself, behind a script in `folder` that tells the drawing's size and ends without
// drawing it when asked for more than `largestSide` pixels on a side, as a drawing too costly for a large
// picture and affordable for a small one does. Each run is counted as the counting process counts them.
inline QString sizeLimitedDrawingProcess(const QString &folder, int largestSide) {
    const QString script = QDir(folder).filePath(QStringLiteral("size-limited-drawing-process"));
    const QByteArray side = QByteArray::number(largestSide);
    const bool written = writeScript(
        script, "echo run >> \"$0.runs\"\nread length\n{ echo \"$length\"; head -c \"$length\"; read width height; "
                "if [ \"$width\" -gt " + side + " ] || [ \"$height\" -gt " + side + " ]; then exit 0; fi; "
                "echo \"$width $height\"; } | exec '" + QFile::encodeName(DrawingProcess::installedProgram()) + "'\n");
    return written ? script : QString();
}

// How many times the counting drawing process at `script` has started.
inline qsizetype drawingRuns(const QString &script) {
    QFile runs(script + QStringLiteral(".runs"));
    return runs.open(QIODevice::ReadOnly) ? runs.readAll().count('\n') : 0;
}

inline qsizetype HeldDrawings::runs() const {
    return drawingRuns(m_script);
}

// The file name of the process unendingDrawingProcess runs, to find it among the running ones.
inline const QString unendingDrawingName = QStringLiteral("unending-drawing");

// A drawing process, in `folder`, that takes every drawing and never answers, as a drawing that takes all its
// time does: it ends at its limit, when its drawing is withdrawn, or at quit. A copy of sleep under its own
// name, so that it is told apart from every other process.
inline QString unendingDrawingProcess(const QString &folder) {
    const QString sleeper = QDir(folder).filePath(unendingDrawingName);
    const QString script = QDir(folder).filePath(QStringLiteral("unending-drawing-process"));
    const bool written = QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), sleeper) &&
                         writeScript(script, "exec '" + QFile::encodeName(sleeper) + "' 3600\n");
    return written ? script : QString();
}

} // namespace tarvel::test
