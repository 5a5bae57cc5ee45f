#pragma once

#include <QString>

namespace tarvel {

// One progress record of a model download, over all files of the model.
struct DownloadProgress {
    QString modelId;
    qint64 bytesDownloaded = 0;
    qint64 totalBytes = 0;
    QString fileName; // the file this record is about

    bool operator==(const DownloadProgress &) const = default;
};

// "1.2 GB / 3.5 GB": both counts in decimal file-size units, as file managers show sizes.
QString formatByteProgress(qint64 bytes, qint64 total);

} // namespace tarvel
