/*
 * Streams one URL into a part file while the coroutine waits for the reply, then sorts out how the
 * transfer ended and renames the file into place. A failed write and a cancelled token both abort
 * the same reply, which finishes it and so resumes the coroutine. The checks after the wait run in
 * the order cancellation, write error, missing status, HTTP status, transport error, so that a
 * cause is reported before the effects it brings about.
 */
#include "services/modeldownloader.h"

#include "platform/cancellationerror.h"
#include "platform/networkreplyfinished.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace tarvel {

QUrl ModelDownloader::fileUrl(const QUrl &hub, const QString &repository, const QString &fileName) {
    return QUrl(hub.toString() + repository + QStringLiteral("/resolve/main/") + fileName);
}

QCoro::Task<DownloadOutcome> ModelDownloader::download(QUrl url, QString destination, Progress progress,
                                                       CancellationToken token) {
    token.throwIfCancelled();
    DownloadOutcome outcome;
    const QString partPath = destination + QStringLiteral(".part");
    QFile part(partPath);
    // Truncate drops what an earlier attempt left in the part file; a transfer starts from the
    // first byte and never resumes.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        outcome.error = part.errorString();
        co_return outcome;
    }

    QNetworkAccessManager network;
    // The hub answers with a redirect to its file store; never from https down to http.
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QNetworkReply *const replyPointer = reply.get();
    QString writeError;
    QObject watch; // lives on this thread, so the signals and the cancellation arrive here
    const auto writeAvailable = [&] {
        const QByteArray chunk = replyPointer->readAll();
        // Testing writeError first keeps the first error text: chunks that come after a failed
        // write are read but not written.
        if (writeError.isEmpty() && part.write(chunk) != chunk.size()) {
            writeError = part.errorString();
            replyPointer->abort();
        }
    };
    QObject::connect(replyPointer, &QNetworkReply::readyRead, &watch, writeAvailable);
    QObject::connect(replyPointer, &QNetworkReply::downloadProgress, &watch,
                     [&progress](qint64 written, qint64 expected) {
                         if (progress)
                             progress(written, expected);
                     });
    const CancellationToken::Registration registration =
        token.onCancel(&watch, [replyPointer] { replyPointer->abort(); });
    co_await networkReplyFinished(replyPointer);
    // Takes the bytes still buffered in the reply when it finished; without this the tail of the
    // file could be missing.
    writeAvailable();
    part.close();

    const auto discard = [&](QString why) {
        QFile::remove(partPath);
        outcome.error = std::move(why);
        return outcome;
    };
    if (token.isCancelled()) {
        QFile::remove(partPath);
        throw CancellationError();
    }
    if (!writeError.isEmpty())
        co_return discard(writeError);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return discard(reply->errorString());
    if (status.toInt() < 200 || status.toInt() > 299) {
        outcome.httpStatus = status.toInt();
        co_return discard(QStringLiteral("HTTP %1").arg(status.toInt()));
    }
    // A connection that breaks halfway through a 200 answer still has a valid status, so only the
    // transport error shows that the file is incomplete.
    if (reply->error() != QNetworkReply::NoError)
        co_return discard(reply->errorString());

    // QFile::rename() does not overwrite, so an existing destination has to go first.
    if (QFile::exists(destination) && !QFile::remove(destination))
        co_return discard(QStringLiteral("Could not replace ") + destination);
    if (!QFile::rename(partPath, destination))
        co_return discard(QStringLiteral("Could not move the download to ") + destination);
    const qint64 size = QFileInfo(destination).size();
    // An empty file reports the announced length instead, or 0 without one. Even 0 sets
    // storedBytes, so ok() is true.
    outcome.storedBytes =
        size >= 1 ? size : qMax<qint64>(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    co_return outcome;
}

} // namespace tarvel
