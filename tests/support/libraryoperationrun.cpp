/*
 * Starts a helper program beside the test binary, gathers its output until it announces a stop or
 * its end, then kills it and sorts the run by what was printed. An early return leaves the ending
 * at failed, with the reason in the output. The free functions build the stop arguments and list a
 * folder's files.
 */
#include "support/libraryoperationrun.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace tarvel::test {

LibraryOperationRun LibraryOperationRun::run(const QString &registry, const QString &formerRegistry,
                                             const QStringList &operation, const QStringList &stopAt) {
    LibraryOperationRun outcome;
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("library-operation-process"));
    if (!QFileInfo::exists(program)) {
        outcome.output = QStringLiteral("library-operation-process is not built");
        return outcome;
    }
    QProcess process;
    process.start(program, QStringList{registry, formerRegistry} + operation + QStringList{QStringLiteral("--stop")} +
                               stopAt);
    if (!process.waitForStarted()) {
        outcome.output = process.errorString();
        return outcome;
    }
    QByteArray said;
    // Output is gathered across rounds because a marker may arrive split between two reads. A
    // process that exits by itself also ends the wait.
    waitUntil([&] {
        process.waitForReadyRead(10);
        said += process.readAllStandardOutput();
        return said.contains("stopped\n") || said.contains("operation done\n") ||
               process.state() == QProcess::NotRunning;
    });
    process.kill(); // SIGKILL
    process.waitForFinished(int(generousWait.count()));
    // Bytes written between the last read and the kill still decide the ending.
    said += process.readAllStandardOutput();
    outcome.output = QString::fromUtf8(said + process.readAllStandardError());
    if (said.contains("stopped\n"))
        outcome.ending = Ending::stoppedAndKilled;
    else if (said.contains("operation done\n"))
        outcome.ending = Ending::finished;
    return outcome;
}

QStringList stopPoint(const char *when, const char *table, const char *change, int count) {
    return {QString::fromLatin1(when), QString::fromLatin1(table), QString::fromLatin1(change), QString::number(count)};
}

QSet<QString> filesUnder(const QString &folder) {
    QSet<QString> files;
    // Hidden files are left out, as the filter does not ask for them.
    QDirIterator found(folder, QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext())
        files.insert(QDir(folder).relativeFilePath(found.next()));
    return files;
}

} // namespace tarvel::test
