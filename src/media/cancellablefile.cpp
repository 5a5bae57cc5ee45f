#include "media/cancellablefile.h"

namespace tarvel {

CancellableFile::CancellableFile(const QString &path, CancellationToken cancellation)
    : QFile(path)
    , m_cancellation(std::move(cancellation)) {}

qint64 CancellableFile::readData(char *data, qint64 maxSize) {
    if (m_cancellation.isCancelled())
        return -1; // a read error: every reader gives up on the image at once
    return QFile::readData(data, maxSize);
}

} // namespace tarvel
