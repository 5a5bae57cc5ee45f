#include "library/capturecontent.h"

#include "library/capturefilenaming.h"
#include "library/capturelocalfile.h"
#include "model/webcapturebase64.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/networkreplyfinished.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace tarvel {

namespace {

using Outcome = CaptureContent::Outcome;

// A capture's content is made into its file here, one capture at a time: decoding takes the main thread's
// time only when done there, and a large local file's copy on Qt's global pool held the window's own
// scaling and conversion of images, which Qt 6.4 runs there in pieces and waits for.
QThreadPool &captureFileWrites() {
    static QThreadPool *pool =
        newSerialThreadPool(QStringLiteral("com.tarvel.capture.file.write"), QuitWait::bounded);
    return *pool;
}

QString fallbackExtension(const WebCapturePayload &payload, const char *imageFallback) {
    return payload.captureType == WebCaptureType::video ? QStringLiteral("mp4")
                                                        : QString::fromLatin1(imageFallback);
}

// The capture's content as its file, whole or not at all: written beside it and renamed into place. The
// file lives only until its import has copied it into the library, so it is not flushed to the disk,
// which held up a large capture by tens of milliseconds on a busy disk.
VoidResult writeCaptureFile(const QString &destination, const QByteArray &bytes) {
    const QString partPath = destination + QStringLiteral(".part");
    QFile part(partPath);
    const auto failed = [&](const QString &reason) {
        part.remove();
        return VoidResult::failure(QStringLiteral("Cannot write \"%1\": %2").arg(destination, reason));
    };
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(part.errorString());
    if (part.write(bytes) != bytes.size() || !part.flush())
        return failed(part.errorString());
    part.close();
    QFile::remove(destination);
    if (!part.rename(destination))
        return failed(part.errorString());
    return success();
}

Outcome writeDecoded(const QString &base64, const QString &destination) {
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> bytes = CaptureContent::decodeBase64(base64.toLatin1());
    if (!bytes)
        return CaptureImportError::decodeFailure();
    const VoidResult written = writeCaptureFile(destination, *bytes);
    if (!written)
        return Error{written.error()};
    const qint64 elapsedMs = timer.elapsed();
    if (elapsedMs >= 200)
        Console::print(QStringLiteral("⚠️ Capture blob decode+write took %1ms (%2 KB)")
                           .arg(elapsedMs)
                           .arg(bytes->size() / 1024));
    return destination;
}

// A data URL's media type and content: "data:[<type>][;base64],<data>".
struct DataURLContent {
    QString mimeType;
    QByteArray bytes;
};

std::optional<DataURLContent> decodeDataURL(const QString &text, qint64 maxBytes) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Percent-encoding at most triples the content: anything longer is over the limit before decoding.
    if (comma < 0 || qint64(text.size()) > maxBytes * 3 + 1024)
        return std::nullopt;
    const QString meta = text.mid(5, comma - 5); // after "data:"
    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1).toUtf8());
    DataURLContent content;
    content.mimeType = meta.section(QLatin1Char(';'), 0, 0).trimmed();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        const std::optional<QByteArray> decoded = CaptureContent::decodeBase64(data);
        if (!decoded)
            return std::nullopt;
        content.bytes = *decoded;
    } else {
        content.bytes = data;
    }
    if (content.bytes.isEmpty() || content.bytes.size() > maxBytes)
        return std::nullopt;
    return content;
}

QString destinationIn(const QString &folder, const WebCapturePayload &payload,
                      const std::optional<QString> &mimeType, const std::optional<QString> &nameSource,
                      const QString &fallback) {
    const QString extension = CaptureFileNaming::resolveExtension(mimeType, nameSource, fallback);
    return QDir(folder).filePath(CaptureFileNaming::makeFileName(payload, extension));
}

struct Download {
    bool succeeded = false;
    std::optional<QString> mimeType;
};

// Streams the response into `partPath`, giving up beyond `limits.maxBytes`, when it stalls, or at its
// deadline.
QCoro::Task<Download> download(QUrl url, QString partPath, CaptureContent::Limits limits, Clock *clock) {
    QFile file(partPath);
    if (!file.open(QIODevice::WriteOnly))
        co_return Download{};
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limits.downloadTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    qint64 received = 0;
    bool failed = false;
    // Aborted from the event loop: aborting inside one of the reply's signals, or inside the clock's call
    // made on it, would finish the reply there.
    const auto giveUp = [&] {
        failed = true;
        QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        const QByteArray chunk = reply->readAll();
        if (failed)
            return;
        received += chunk.size();
        if (received > limits.maxBytes || file.write(chunk) != chunk.size())
            giveUp();
    });
    // A server that sends a byte now and then never stalls the transfer.
    const ScheduledCall deadline = clock->callAfter(limits.downloadDeadline, reply.get(), [&] {
        if (!failed)
            giveUp();
    });
    co_await networkReplyFinished(reply.get());
    deadline.cancel();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failed || reply->error() != QNetworkReply::NoError ||
        (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)))
        co_return Download{};
    const QByteArray tail = reply->readAll();
    if (received + tail.size() > limits.maxBytes || file.write(tail) != tail.size())
        co_return Download{};
    Download done;
    done.succeeded = file.flush();
    const QString contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    if (!contentType.isEmpty())
        done.mimeType = contentType;
    co_return done;
}

// Moves fetched content from its part file to the name it was given.
Outcome placeFetched(const QString &partPath, const QString &destination) {
    QFile::remove(destination);
    if (!QFile::rename(partPath, destination))
        return Error{QStringLiteral("Could not move the fetched capture into place")};
    return destination;
}

// The media address's content as a file in `folder`.
QCoro::Task<Outcome> fetchMedia(WebCapturePayload payload, QString folder, CaptureContent::Limits limits,
                                Clock *clock) {
    const QString text = *payload.mediaURL;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return CaptureImportError::invalidPayload(QStringLiteral("Invalid media URL"));
    const QString scheme = url.scheme().toLower();
    const std::optional<QString> nameSource =
        payload.fileNameHint ? payload.fileNameHint : std::optional(url.fileName());
    const QString fallback = fallbackExtension(payload, "jpg");

    if (scheme == QLatin1String("data")) {
        const std::optional<DataURLContent> content = decodeDataURL(text, limits.maxBytes);
        if (!content)
            co_return CaptureImportError::decodeFailure();
        const QString destination =
            destinationIn(folder, payload, content->mimeType, payload.fileNameHint, fallback);
        const VoidResult written = writeCaptureFile(destination, content->bytes);
        if (!written)
            co_return Error{written.error()};
        co_return destination;
    }

    if (scheme == QLatin1String("file")) {
        const QString partPath = QDir(folder).filePath(QStringLiteral(".local"));
        QFuture<std::optional<QString>> copying = runOnPool(&captureFileWrites(), CaptureLocalFile::copyMedia,
                                                            url.toLocalFile(), partPath, limits.maxBytes);
        const std::optional<QString> mimeType = co_await copying;
        if (!mimeType)
            co_return CaptureImportError::downloadFailure();
        co_return placeFetched(partPath, destinationIn(folder, payload, mimeType, nameSource, fallback));
    }

    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return CaptureImportError::downloadFailure();
    const QString partPath = QDir(folder).filePath(QStringLiteral(".download"));
    QCoro::Task<Download> downloading = download(url, partPath, limits, clock);
    const Download fetched = co_await downloading;
    if (!fetched.succeeded) {
        QFile::remove(partPath);
        co_return CaptureImportError::downloadFailure();
    }
    co_return placeFetched(partPath, destinationIn(folder, payload, fetched.mimeType, nameSource, fallback));
}

// Base64 with every character outside the alphabet (line breaks, spaces) skipped first.
std::optional<QByteArray> decodeCleanedBase64(QByteArrayView text) {
    QByteArray alphabet;
    alphabet.reserve(text.size());
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            alphabet.append(c);
    }
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(std::move(alphabet), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace

std::optional<QByteArray> CaptureContent::decodeBase64(QByteArray text) {
    // Senders usually write plain Base64, which decodes as it is, in its own bytes with the quick decoder
    // when in the browsers' form; only text that does not is first cleaned of characters outside the
    // alphabet, which takes another pass over what can be megabytes.
    if (WebCaptureBase64::decodeInPlace(text))
        return text;
    QByteArray::FromBase64Result plain =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!plain)
        return decodeCleanedBase64(text);
    if (plain.decoded.isEmpty())
        return std::nullopt;
    return std::move(plain.decoded);
}

QCoro::Task<Outcome> CaptureContent::materialize(WebCapturePayload payload, QString folder, Limits limits,
                                                 Clock &clock) {
    if (payload.blobBase64 && !payload.blobBase64->isEmpty()) {
        const QString destination = destinationIn(folder, payload, payload.mimeType, payload.fileNameHint,
                                                  fallbackExtension(payload, "png"));
        QFuture<Outcome> written =
            runOnPool(&captureFileWrites(), writeDecoded, *payload.blobBase64, destination);
        Outcome outcome = co_await written;
        co_return outcome;
    }
    if (payload.mediaURL && !payload.mediaURL->isEmpty()) {
        QCoro::Task<Outcome> fetching = fetchMedia(std::move(payload), std::move(folder), limits, &clock);
        Outcome outcome = co_await fetching;
        co_return outcome;
    }
    co_return CaptureImportError::unsupportedContent();
}

} // namespace tarvel
