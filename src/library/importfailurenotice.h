#pragma once

#include "library/importoptions.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tarvel {

class LibraryManager;

// A file an import did not add to the library, and why.
struct ImportFailure {
    QUrl file;
    QString reason;

    bool operator==(const ImportFailure &) const = default;
};

// What the window tells of the files an import did not add: a title that counts them, and a line for each
// naming the file and its reason, however many (the card lists them in a scrolling box). Every road that
// imports the user's files (File ▸ Import, a drop on the grid or the sidebar) tells it in the same card.
struct ImportFailureNotice {
    // The card's identifier on the window's modal stack.
    static QString identifier() { return QStringLiteral("TarvelImportError"); }
    // The notice of `failures`; none left out gives an empty title.
    static ImportFailureNotice of(const QList<ImportFailure> &failures);
    // The line that names the file and its reason.
    static QString lineOf(const ImportFailure &failure);

    QString title;
    QStringList lines;
};

// Imports `files` as LibraryManager::importFiles does and, once the run has ended with files left out
// (failed, or not reached before the library closed or was switched), hands them to `tell`. The caller
// guards whatever `tell` reaches; the manager must outlive the run.
using ImportFailureTeller = std::function<void(const QList<ImportFailure> &failures)>;
QCoro::Task<void> importTellingFailures(LibraryManager &library, QList<QUrl> files, ImportOptions options,
                                        ImportFailureTeller tell);

} // namespace tarvel
