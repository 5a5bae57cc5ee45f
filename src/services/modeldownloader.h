#pragma once

#include "platform/cancellationtoken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvel {

// How one file transfer ended.
struct DownloadOutcome {
    std::optional<qint64> storedBytes; // set on success: the size of the stored file
    std::optional<int> httpStatus;     // set when the server answered with a status outside 200 to 299
    QString error;                     // why it failed, when it did

    bool ok() const { return storedBytes.has_value(); }
};

// Fetches model files for both model kinds. A file is streamed to "<destination>.part" beside its
// destination (never held in memory or in a RAM-backed temporary folder) and renamed over the destination
// only when the transfer completed with a status from 200 to 299; on any failure or cancellation the
// ".part" file is removed. Each transfer has a client of its own on the calling thread, which must run an
// event loop.
class ModelDownloader final {
public:
    ModelDownloader() = delete;

    // written, expected (-1 when the server gives no length); called on the downloader's thread.
    using Progress = std::function<void(qint64 written, qint64 expected)>;

    // The file's address on the hub: base + repository + "/resolve/main/" + file name.
    static QUrl fileUrl(const QUrl &hub, const QString &repository, const QString &fileName);

    // Ends with CancellationError when `token` is cancelled before the file is stored.
    static QCoro::Task<DownloadOutcome> download(QUrl url, QString destination, Progress progress,
                                                 CancellationToken token);
};

} // namespace tarvel
