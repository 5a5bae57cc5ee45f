#pragma once

#include "platform/cancellationtoken.h"

#include <QFile>

namespace tarvel {

// A file whose reads fail once its token is cancelled, so that a reader working through it (Qt's image
// readers read their files piece by piece as they decode) stops at its next read instead of running to
// its end for a picture nobody waits for any more. Still a QFile: readers that look at the file's name
// to choose a format see it as they would the plain file.
class CancellableFile final : public QFile {
public:
    CancellableFile(const QString &path, CancellationToken cancellation);

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    CancellationToken m_cancellation;
};

} // namespace tarvel
