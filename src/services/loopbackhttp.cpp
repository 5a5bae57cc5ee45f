#include "services/loopbackhttp.h"

#include "platform/clock.h"
#include "platform/networkreplyfinished.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>
#include <memory>

namespace tarvel {

namespace {

std::atomic<int> exchangeCount{0};

// Counts one exchange for as long as its frame lives.
class InFlight final {
public:
    InFlight() { ++exchangeCount; }
    ~InFlight() { --exchangeCount; }
    Q_DISABLE_COPY_MOVE(InFlight)
};

// The words the analysis queue's retry rules and the vision request's crash test look for.
QString describeTransportError(QNetworkReply::NetworkError error, const QString &qtDescription,
                               bool timedOut) {
    if (timedOut || error == QNetworkReply::TimeoutError)
        return QStringLiteral("The request timed out.");
    if (qtDescription.contains(QLatin1String("reset"), Qt::CaseInsensitive))
        return QStringLiteral("Connection reset by peer");
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    // A connection that closes before the whole answer arrived: Qt says "Connection closed", but
    // "Unknown error" when the close meets the request still being written, as when the server is killed
    // while it reads a large request. Either way the server went away mid-exchange.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("The network connection was lost.");
    default:
        return qtDescription;
    }
}

// Whether the exchange broke off at the connection: refused, dropped, reset, timed out. Every other error
// Qt reports comes with an HTTP status, which is the server's answer: Qt files a status under an error of
// its own (400 under ProtocolInvalidOperationError, 407 under the proxy errors), and taking those for "no
// answer" lost the server's status and reason and retried a request that cannot succeed.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError;
}

// The reason in a llama-server error answer: {"error":{"message":"..."}}.
std::optional<QString> serverErrorMessage(const QByteArray &body) {
    const QJsonValue message =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    if (!message.isString() || message.toString().trimmed().isEmpty())
        return std::nullopt;
    return message.toString().trimmed();
}

QCoro::Task<HttpReply> exchange(QNetworkRequest request, std::optional<QByteArray> body, Clock &clock,
                                std::chrono::milliseconds timeout, CancellationToken token) {
    const InFlight inFlight;
    HttpReply result;
    if (token.isCancelled()) {
        result.cancelled = true;
        co_return result;
    }
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const std::unique_ptr<QNetworkReply> reply(body ? network.post(request, *body) : network.get(request));

    bool timedOut = false;
    QObject watch; // lives on this thread, so the time-out and the cancellation arrive here
    QNetworkReply *const replyPointer = reply.get();
    ScheduledCall timer = clock.callAfter(timeout, &watch, [&timedOut, replyPointer] {
        timedOut = true;
        replyPointer->abort();
    });
    const CancellationToken::Registration registration =
        token.onCancel(&watch, [replyPointer] { replyPointer->abort(); });
    co_await networkReplyFinished(replyPointer);
    timer.cancel();

    const QNetworkReply::NetworkError error = reply->error();
    if (token.isCancelled() && !timedOut) {
        result.cancelled = true;
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut || isTransportError(error) || !status.isValid()) {
        result.errorText = describeTransportError(error, reply->errorString(), timedOut);
        co_return result;
    }
    const QByteArray answer = reply->readAll();
    // Qt may report an answer cut short by the closing connection as complete; its declared length tells.
    // (Qt drops that header from an answer it decompresses, whose length is no longer the body's.)
    const QVariant declaredLength = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declaredLength.isValid() && answer.size() < declaredLength.toLongLong()) {
        result.errorText = describeTransportError(QNetworkReply::RemoteHostClosedError, {}, false);
        co_return result;
    }
    result.status = status.toInt();
    result.body = answer;
    co_return result;
}

} // namespace

QString HttpReply::statusDescription() const {
    QString description = QStringLiteral("HTTP %1").arg(status.value_or(-1));
    if (const std::optional<QString> reason = serverErrorMessage(body))
        description += QStringLiteral(": ") + *reason;
    return description;
}

int LoopbackHttp::exchangesInFlight() {
    return exchangeCount;
}

QUrl LoopbackHttp::url(int port, const QString &path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

QCoro::Task<HttpReply> LoopbackHttp::get(QUrl url, Clock &clock, std::chrono::milliseconds timeout,
                                         CancellationToken token) {
    return exchange(QNetworkRequest(url), std::nullopt, clock, timeout, std::move(token));
}

QCoro::Task<HttpReply> LoopbackHttp::postJson(QUrl url, QByteArray body, Clock &clock,
                                              std::chrono::milliseconds timeout, CancellationToken token) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return exchange(request, std::move(body), clock, timeout, std::move(token));
}

} // namespace tarvel
