#pragma once

// What the tests that kill a library operation in its own process share: the run of that process, the
// points where it stops, and the files they compare afterwards.

#include <QSet>
#include <QString>
#include <QStringList>

#include <ostream>

namespace tarvel::test {

// Runs library-operation-process (built beside the test programs; see its main.cpp for the operations
// and the points where it stops) over the registry of a test, and kills it with SIGKILL (no handler, no
// clean-up) once it has stopped there, as a crash or a kill by the user ends the application.
struct LibraryOperationRun {
    enum class Ending { stoppedAndKilled, finished, failed };

    Ending ending = Ending::failed;
    QString output; // what the process printed, for the test's failure message

    // `registry` and `formerRegistry` are the folders of the registry the test made; `operation` and
    // `stopAt` are the process's arguments before and after "--stop".
    static LibraryOperationRun run(const QString &registry, const QString &formerRegistry,
                                   const QStringList &operation, const QStringList &stopAt);
};

// A point where a test kills the process, and how many of the operation's items (assets trashed, deleted
// or imported) the library shows done once it is open again.
struct KillPoint {
    const char *name;
    QStringList stopAt;
    int done;
};

inline void PrintTo(const KillPoint &point, std::ostream *out) { *out << point.name; }

// The process's arguments after "--stop" for a stop at the `count`-th row of `table` that `change` changes.
QStringList stopPoint(const char *when, const char *table, const char *change, int count);
inline const QStringList nowhere{QStringLiteral("nowhere")};

// The files under a folder, as paths inside it.
QSet<QString> filesUnder(const QString &folder);

} // namespace tarvel::test
