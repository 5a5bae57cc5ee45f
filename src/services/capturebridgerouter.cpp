/*
 * Decides what happens to a bridge request from its method, path and token, and sends the reply.
 * route() gets the request while only its header is known: health requests go to
 * answerHealthRequest(), captures to handleCapture(), and the rest get 404. A capture's body is
 * read only after its token matched, then decoded and queued in the inbox by
 * forwardCaptureToInbox(). Both answering coroutines can outlast the connection they serve, so
 * they hold it through a QPointer and test it before replying.
 */
#include "services/capturebridgerouter.h"

#include "model/webcapturerequestbody.h"
#include "platform/clock.h"
#include "platform/taskhandle.h"
#include "services/capturebridgeconnection.h"
#include "services/captureinboxservice.h"

#include <chrono>
#include <exception>

namespace tarvel {

namespace {

// The steady clock has an arbitrary starting point, so only differences between two of these
// values mean anything. It is used for durations because changes to the system time do not affect
// it, while dates come from the injected clock.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Compares every byte whatever the first difference, so the time taken tells nothing of the token.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    // Starts at 1 for unequal lengths because the loop pads the shorter side with zeros: "ab" and
    // "ab" followed by a zero byte would otherwise compare equal.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char right = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differing bits are gathered with OR, so a later matching byte cannot clear an earlier
        // mismatch.
        difference |= left ^ right;
    }
    return difference == 0;
}

WebCaptureBridgeAck captureAck(const CaptureEnqueueResult &result) {
    WebCaptureBridgeAck ack;
    switch (result.status) {
    case CaptureEnqueueStatus::queued:
        ack.status = QStringLiteral("queued");
        break;
    case CaptureEnqueueStatus::duplicate:
        ack.status = QStringLiteral("duplicate");
        break;
    case CaptureEnqueueStatus::invalid:
        ack.status = QStringLiteral("invalid");
        break;
    case CaptureEnqueueStatus::notSaved:
    case CaptureEnqueueStatus::busy:
        // A capture that was not kept is answered as the bridge's own failures are, so the sender tries
        // again.
        return WebCaptureBridgeAck::error(result.message, WebCaptureErrorCode::internalError);
    }
    // A duplicate is still ok, since the capture is already there; only an invalid one is reported
    // as failed. The failures to keep a capture have returned above.
    ack.ok = result.status != CaptureEnqueueStatus::invalid;
    ack.captureID = result.captureID;
    ack.message = result.message;
    ack.errorCode = result.errorCode;
    return ack;
}

int httpStatus(CaptureEnqueueStatus status) {
    switch (status) {
    case CaptureEnqueueStatus::queued:
        return 202;
    case CaptureEnqueueStatus::duplicate:
        return 200;
    case CaptureEnqueueStatus::invalid:
        return 400;
    case CaptureEnqueueStatus::notSaved:
        return 500;
    case CaptureEnqueueStatus::busy:
        // With the time to wait before trying again.
        return 503;
    }
    // Reached only by a value outside the listed ones; it is answered as a failure.
    return 500;
}

WebCaptureBridgeAck internalError() {
    return WebCaptureBridgeAck::error(QStringLiteral("Capture inbox unavailable"),
                                      WebCaptureErrorCode::internalError);
}

} // namespace

CaptureBridgeRouter::CaptureBridgeRouter(Dependencies dependencies)
    : m_dependencies(std::move(dependencies)) {
}

void CaptureBridgeRouter::setToken(const QString &token) {
    std::lock_guard lock(m_tokenLock);
    m_token = token;
}

// Returns a copy taken under the lock, so a check in progress keeps one whole token even if
// setToken() runs meanwhile.
QString CaptureBridgeRouter::token() const {
    std::lock_guard lock(m_tokenLock);
    return m_token;
}

// The hash lookup is case-sensitive, so the header names must be stored in lower case. With no
// token set everything is refused; otherwise a header holding just the scheme would match the
// empty token.
bool CaptureBridgeRouter::isAuthorized(const QHash<QString, QString> &headers, const QString &token) {
    const auto found = headers.constFind(QStringLiteral("authorization"));
    if (token.isEmpty() || found == headers.constEnd())
        return false;
    const QString &value = *found;
    const QLatin1String scheme("bearer ");
    if (!value.startsWith(scheme, Qt::CaseInsensitive))
        return false;
    // The scheme may be in any case but the rest must match exactly: "BEARER abc" leaves "abc",
    // while a second space after the scheme would stay in the value and fail.
    return constantTimeEquals(value.mid(scheme.size()).toUtf8(), token.toUtf8());
}

void CaptureBridgeRouter::route(CaptureBridgeConnection *connection, HttpRequest head) {
    const QString method = head.method.toUpper();
    if (method == QLatin1String("GET") && head.path == QLatin1String("/health")) {
        // Taken before the request is counted, so the total covers the bookkeeping as well.
        const double routedAt = steadyMs();
        const auto [sequence, inFlight] = m_health.beginRequest(m_dependencies.clock.now());
        // The returned task is not kept: a QCoro coroutine starts at once and runs on after its
        // task object is gone.
        answerHealthRequest(connection, routedAt, sequence, inFlight);
        return;
    }
    if (method == QLatin1String("POST") && head.path == QLatin1String("/capture")) {
        // Called before the token is checked, so it is also told of captures that are then refused
        // with 401.
        if (m_dependencies.onCaptureRequest)
            m_dependencies.onCaptureRequest();
        handleCapture(connection, head);
        return;
    }
    connection->sendAck(404, WebCaptureBridgeAck::error(QStringLiteral("Endpoint not found"),
                                                        WebCaptureErrorCode::invalidPayload));
}

void CaptureBridgeRouter::handleCapture(CaptureBridgeConnection *connection, const HttpRequest &head) {
    if (!isAuthorized(head.headers, token())) {
        connection->sendAck(401, WebCaptureBridgeAck::error(QStringLiteral("Unauthorized"),
                                                            WebCaptureErrorCode::unauthorized));
        return;
    }
    // The callback holds a plain pointer to this router, which must therefore still exist when the
    // body is in.
    connection->readBody([this](CaptureBridgeConnection *reading, HttpRequest request) {
        // Moved, not shared: the content is decoded in the body's own bytes, which sharing would copy.
        forwardCaptureToInbox(reading, std::move(request.body));
    });
}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once it suspends and the caller returns.
QCoro::Task<void> CaptureBridgeRouter::forwardCaptureToInbox(QPointer<CaptureBridgeConnection> connection,
                                                             QByteArray body) {
    Result<WebCaptureRequestBody> capture =
        WebCaptureRequestBody::decode(std::move(body), m_dependencies.clock.now());
    if (!capture) {
        if (connection)
            connection->sendAck(400, WebCaptureBridgeAck::error(QStringLiteral("Invalid JSON payload"),
                                                                WebCaptureErrorCode::decodeFailure));
        co_return;
    }
    QCoro::Task<CaptureEnqueueResult> enqueueing = m_dependencies.inbox.enqueueCapture(std::move(*capture));
    // Stays empty when the wait below throws, which is how the code after it tells a stopped inbox
    // from a capture the inbox refused.
    std::optional<CaptureEnqueueResult> result;
    try {
        result = co_await enqueueing;
    } catch (const std::exception &) {
        // The inbox stopped (the application is quitting): the capture was not taken.
    }
    // The connection may have closed and deleted itself during the wait. The inbox has already
    // dealt with the capture by then, so only the reply is lost.
    if (!connection)
        co_return;
    if (!result)
        connection->sendAck(500, internalError());
    else
        connection->sendAck(httpStatus(result->status), captureAck(*result));
}

QCoro::Task<void> CaptureBridgeRouter::answerHealthRequest(QPointer<CaptureBridgeConnection> connection,
                                                           double routedAtMs, qint64 sequence,
                                                           qint64 inFlight) {
    const double dispatchMs = steadyMs() - routedAtMs;
    if (const std::optional<WebCaptureBridgeAck> cached = m_health.cachedAck(m_dependencies.clock.now())) {
        if (connection)
            connection->sendAck(200, *cached);
        // The main-thread time is 0 because a cached answer never went there; recordRequest()
        // leaves zeros out of that average.
        m_health.recordRequest(m_dependencies.clock.now(), sequence, true, inFlight, steadyMs() - routedAtMs,
                               dispatchMs, 0);
        co_return;
    }

    const double mainStart = steadyMs();
    // The snapshot is made in the main thread's context, and awaiting it suspends this coroutine
    // instead of blocking the thread, so other connections are served meanwhile. Requests that
    // miss the cache during the wait each start a snapshot of their own.
    const TaskHandle<HealthSnapshot> snapshotTask =
        startTask(m_dependencies.mainThreadContext, m_dependencies.makeHealthSnapshot);
    QCoro::Task<HealthSnapshot> taking = snapshotTask.result();
    std::optional<HealthSnapshot> snapshot;
    try {
        snapshot = co_await taking;
    } catch (const std::exception &) {
        // The main thread's context is gone: the application is quitting.
    }
    // Covers the wait for the main thread's turn and the return from it, not just the making of
    // the snapshot, so a busy main thread shows up here.
    const double mainMs = steadyMs() - mainStart;
    if (!snapshot) {
        if (connection)
            connection->sendAck(500, internalError());
        co_return;
    }
    // The callback is optional; without one the answer says there is no vision model.
    const bool hasVisionModel = m_dependencies.hasVisionModel && m_dependencies.hasVisionModel();
    const WebCaptureBridgeAck ack = CaptureBridgeHealth::makeAck(*snapshot, hasVisionModel);
    // Stored before the connection is tested, so the work serves later requests even if this
    // client has gone. The time is read anew, so the answer's lifetime starts now and not when the
    // request came in.
    m_health.storeAck(ack, m_dependencies.clock.now());
    if (connection)
        connection->sendAck(200, ack);
    m_health.recordRequest(m_dependencies.clock.now(), sequence, false, inFlight, steadyMs() - routedAtMs,
                           dispatchMs, mainMs);
}

} // namespace tarvel
