#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>

namespace tarvel {

// Why a call to the vision inference service failed, typed so that the analysis queue can tell a passing
// failure (worth a retry) from a lasting one. The kinds are those of the inference service's errors; the
// message is the service's own text, shown in console lines and as the asset's failure reason.
struct VisionError {
    enum class Kind {
        serverStartFailed,
        modelNotFound,
        downloadFailed,
        analysisFailed, // the message says why (an HTTP status, a connection error, ...)
        invalidResponse,
        serverNotFound,
        serverNotRunning,
        modelNotDownloaded,
        timeout,
        serverShutDown, // the application quits: the server stopped for good, and no analysis will run
        network,        // the HTTP request itself failed; networkError says how
        other,
    };

    Kind kind = Kind::other;
    QString message;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    // The status of the server's answer when the analysis failed on one (an HTTP status outside 2xx).
    std::optional<int> answeredStatus = std::nullopt;
    // The file holds no image the model can read (not a picture, cut short, empty): no model can mend it.
    bool isFileUnreadable = false;

    // An analysis the server answered with `status`, outside 2xx.
    static VisionError answered(int status, QString message) {
        return {Kind::analysisFailed, std::move(message), QNetworkReply::NoError, status};
    }
    // An analysis that could not start because the file gives no image.
    static VisionError unreadableFile(QString message) {
        return {Kind::analysisFailed, std::move(message), QNetworkReply::NoError, std::nullopt, true};
    }
    // The time-out of one analysis, which the queue raises itself.
    static VisionError timedOut() { return {Kind::timeout, QStringLiteral("Request timed out")}; }
    // An analysis that the quit cut short.
    static VisionError shutDown() {
        return {Kind::serverShutDown, QStringLiteral("The vision server was shut down")};
    }

    const QString &localizedDescription() const { return message; }

    bool operator==(const VisionError &) const = default;
};

} // namespace tarvel
