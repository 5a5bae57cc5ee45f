/*
 * Gathers the files an import leaves out and words them for the user. The import's handler fills a
 * list while the run goes on, and the list is told once, after the run, and only if it holds
 * something.
 */
#include "library/importfailurenotice.h"

#include "library/librarymanager.h"

#include <QFileInfo>

namespace tarvel {

ImportFailureNotice ImportFailureNotice::of(const QList<ImportFailure> &failures) {
    if (failures.isEmpty())
        return {};
    ImportFailureNotice notice;
    notice.title = failures.size() == 1 ? QStringLiteral("A file could not be imported")
                                        : QStringLiteral("%1 files could not be imported").arg(failures.size());
    for (const ImportFailure &failure : failures)
        notice.lines.append(lineOf(failure));
    return notice;
}

// Shows the file name without its folders: /a/b.png with the reason "too large" gives "b.png: too
// large".
QString ImportFailureNotice::lineOf(const ImportFailure &failure) {
    return QFileInfo(failure.file.toLocalFile()).fileName() + QStringLiteral(": ") + failure.reason;
}

QCoro::Task<void> importTellingFailures(LibraryManager &library, QList<QUrl> files, ImportOptions options,
                                        ImportFailureTeller tell) {
    // Lives in the coroutine's frame, so the handler's reference to it holds while the import is
    // suspended.
    QList<ImportFailure> failures;
    LibraryManager::ImportFailureHandler collect = [&failures](const QUrl &file, const QString &reason) {
        failures.append({file, reason});
    };
    QCoro::Task<void> importing = library.importFiles(std::move(files), std::move(options), std::move(collect));
    co_await std::move(importing);
    if (!failures.isEmpty())
        tell(failures);
}

} // namespace tarvel
