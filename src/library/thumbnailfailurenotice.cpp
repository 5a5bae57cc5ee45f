/*
 * Words the notice for thumbnails that could not be written, its form chosen by whether none, one
 * or several failed.
 */
#include "library/thumbnailfailurenotice.h"

namespace tarvel {

ThumbnailFailureNotice ThumbnailFailureNotice::of(const QList<ImportFailure> &files) {
    if (files.isEmpty())
        return {};
    if (files.size() == 1) {
        const ImportFailure &file = files.first();
        // Both values go in through one arg() call, so a "%2" inside a file name stays as it is.
        return {QStringLiteral("The thumbnail of “%1” could not be written: %2")
                    .arg(file.file.fileName(), file.reason),
                {}};
    }
    ThumbnailFailureNotice notice;
    notice.sentence = QStringLiteral("The thumbnails of %1 files could not be written.").arg(files.size());
    for (const ImportFailure &file : files)
        notice.lines.append(ImportFailureNotice::lineOf(file));
    return notice;
}

} // namespace tarvel
