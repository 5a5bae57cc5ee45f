#pragma once

#include "platform/cancellationtoken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tarvel {

class Clock;

// The outcome of one HTTP exchange with a local inference server.
struct HttpReply {
    std::optional<int> status; // none when no HTTP answer came
    QByteArray body;
    // Why no answer came, in the words the retry rules look for: "The request timed out.", "Could not
    // connect to the server.", "The network connection was lost.", "Connection reset by peer"; otherwise
    // the transport's own description.
    QString errorText;
    bool cancelled = false; // the token ended it

    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
    // "HTTP 400", followed by ": " and the server's reason when the body carries one in llama-server's
    // form ({"error":{"message":"Failed to load image or audio file"}}).
    QString statusDescription() const;
};

// One request to a server on this machine, through a client of its own (no cache, no cookies, no proxy).
// `timeout` bounds the whole exchange on `clock`; a cancelled token aborts it. Runs on the calling thread,
// which must run an event loop.
class LoopbackHttp final {
public:
    LoopbackHttp() = delete;

    static QUrl url(int port, const QString &path); // http://127.0.0.1:<port><path>

    static QCoro::Task<HttpReply> get(QUrl url, Clock &clock, std::chrono::milliseconds timeout,
                                      CancellationToken token = {});
    // POST with "Content-Type: application/json" and no other header.
    static QCoro::Task<HttpReply> postJson(QUrl url, QByteArray body, Clock &clock,
                                           std::chrono::milliseconds timeout, CancellationToken token = {});

    // How many exchanges, on all threads, have begun and not ended. Tests that move a manual clock hold it
    // still meanwhile, so that a time-out never fires while a real server is still answering.
    static int exchangesInFlight();
};

} // namespace tarvel
