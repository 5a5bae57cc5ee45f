#pragma once

#include "library/importfailurenotice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// What the window tells of the files an import kept without their thumbnails (the disk took the file but no
// thumbnail, say): one file in one sentence with its name and the system's reason; several in a sentence
// that counts them, with a line for each naming the file and its reason, as the import failure card lists
// files, so that an import of hundreds asks for one OK, not one per file.
struct ThumbnailFailureNotice {
    // The notice of `files`; none given gives an empty sentence.
    static ThumbnailFailureNotice of(const QList<ImportFailure> &files);

    QString sentence;
    QStringList lines;
};

} // namespace tarvel
