/*
 * Judges failed analyses: whether another try makes sense, how long to wait before it, and what to
 * blame. The queue asks the first question before it spends a try, and again when it gives an
 * asset up, to decide whether the capture's watchdog must be cancelled. The functions are
 * stateless; the count of tries is kept by the queue.
 */
#include "library/visionretrypolicy.h"

#include <QStringList>

#include <algorithm>

namespace tarvel {

namespace {

// Only the text is lower-cased, so the parts must be given in lower case.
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

} // namespace

bool VisionRetryPolicy::isWorthRetrying(const VisionError &error) {
    switch (error.kind) {
    case VisionError::Kind::serverStartFailed:
    case VisionError::Kind::serverNotRunning:
    case VisionError::Kind::timeout:
        return true;
    case VisionError::Kind::analysisFailed:
        // An answer of the server: its status decides, not the words of the reason it gave with it.
        if (error.answeredStatus)
            return *error.answeredStatus >= 500 && *error.answeredStatus <= 599;
        // No status came with the failure, so its wording decides: "Connection reset" is retried,
        // while a message with none of these phrases is not.
        return containsAny(error.message, {QStringLiteral("connection"), QStringLiteral("timed out"),
                                          QStringLiteral("failed after")});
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

// Unlike the retry decision, this looks at the status first, whatever the kind: an analysisFailed
// with 404 blames the file, one with 503 falls through to the switch and blames the model.
AnalysisFailure::Cause VisionRetryPolicy::causeOf(const VisionError &error) {
    const bool refused = error.answeredStatus && *error.answeredStatus >= 400 && *error.answeredStatus <= 499;
    if (error.isFileUnreadable || refused)
        return AnalysisFailure::Cause::file;
    switch (error.kind) {
    case VisionError::Kind::analysisFailed:
    case VisionError::Kind::invalidResponse:
    case VisionError::Kind::timeout:
        return AnalysisFailure::Cause::model;
    default:
        return AnalysisFailure::Cause::server;
    }
}

std::chrono::seconds VisionRetryPolicy::delayBeforeRetry(qint64 attempt) {
    // The delay doubles by shifting: attempt 3 gives 1 << 3 = 8 s. The clamp keeps the shift
    // within range, so 0 waits 2 s like attempt 1, and anything above 30 waits as long as 30.
    return std::chrono::seconds(qint64(1) << std::clamp<qint64>(attempt, 1, 30));
}

} // namespace tarvel
