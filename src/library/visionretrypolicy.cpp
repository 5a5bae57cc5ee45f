#include "library/visionretrypolicy.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tarvel {

namespace {

bool containsAny(const QString &text, const QStringList &parts) {
    const QString lowered = text.toLower();
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&lowered](const QString &part) { return lowered.contains(part); });
}

// The HTTP failures of a request that reached no answer: refused, dropped, timed out, no network, no host.
bool isPassingNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ServiceUnavailableError:
        return true;
    default:
        return false;
    }
}

// The status of "Analysis failed: HTTP 400: Failed to load image or audio file", the text of an answer
// outside 2xx; none for other failures.
std::optional<int> answeredStatus(const QString &message) {
    static const QRegularExpression answered(QStringLiteral("^Analysis failed: HTTP (\\d{3})(?::|$)"));
    const QRegularExpressionMatch match = answered.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace

bool VisionRetryPolicy::isWorthRetrying(const VisionError &error) {
    switch (error.kind) {
    case VisionError::Kind::serverStartFailed:
    case VisionError::Kind::serverNotRunning:
    case VisionError::Kind::timeout:
        return true;
    case VisionError::Kind::analysisFailed:
        // An answer of the server: its status decides, not the words of the reason it gave after it.
        if (const std::optional<int> status = answeredStatus(error.message))
            return *status >= 500 && *status <= 599;
        return containsAny(error.message, {QStringLiteral("http 5"), QStringLiteral("connection"),
                                          QStringLiteral("timed out"), QStringLiteral("failed after")});
    case VisionError::Kind::modelNotFound:
    case VisionError::Kind::downloadFailed:
    case VisionError::Kind::invalidResponse:
    case VisionError::Kind::serverNotFound:
    case VisionError::Kind::modelNotDownloaded:
    case VisionError::Kind::serverShutDown:
        return false;
    case VisionError::Kind::network:
        return isPassingNetworkError(error.networkError);
    case VisionError::Kind::other:
        return containsAny(error.localizedDescription(),
                           {QStringLiteral("could not connect"), QStringLiteral("connection was lost"),
                            QStringLiteral("timed out")});
    }
    return false;
}

std::chrono::seconds VisionRetryPolicy::delayBeforeRetry(qint64 attempt) {
    return std::chrono::seconds(qint64(1) << std::clamp<qint64>(attempt, 1, 30));
}

} // namespace tarvel
