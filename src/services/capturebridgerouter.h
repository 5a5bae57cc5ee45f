#pragma once

#include "services/capturebridgehealth.h"
#include "services/httprequest.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>

namespace tarvel {

class CaptureBridgeConnection;
class CaptureInboxService;
class Clock;

// Answers the requests of the capture bridge: GET "/health" (no token; the application's readiness) and
// POST "/capture" (the bearer token, then one capture handed to the inbox); everything else is 404.
// A request is routed as soon as its header is complete: only a capture with the right token has its
// body read, so a peer without the token never makes the bridge hold a byte of it.
// Runs on the bridge's thread; what only the main thread may read is gathered there.
class CaptureBridgeRouter final {
public:
    struct Dependencies {
        Clock &clock;
        CaptureInboxService &inbox;
        // Called on the main thread for a health answer that is not cached.
        std::function<HealthSnapshot()> makeHealthSnapshot;
        // Whether a vision model is selected and downloaded; called off the main thread.
        std::function<bool()> hasVisionModel;
        // Called for every POST "/capture", before its token is checked.
        std::function<void()> onCaptureRequest;
        // An object of the main thread, on which the health snapshot is taken.
        QObject *mainThreadContext = nullptr;
    };

    explicit CaptureBridgeRouter(Dependencies dependencies);

    void setToken(const QString &token);

    // Answers the request whose header is `head` on its connection, at once, from a task or once its
    // body is read.
    void route(CaptureBridgeConnection *connection, HttpRequest head);

    // Whether the headers carry "authorization: Bearer <token>": the word Bearer in any letter case, one
    // space, then the token exactly, compared in constant time. An empty token matches nothing.
    static bool isAuthorized(const QHash<QString, QString> &headers, const QString &token);

    CaptureBridgeHealth &health() { return m_health; }

private:
    void handleCapture(CaptureBridgeConnection *connection, const HttpRequest &head);
    QCoro::Task<void> forwardCaptureToInbox(QPointer<CaptureBridgeConnection> connection, QByteArray body);
    QCoro::Task<void> answerHealthRequest(QPointer<CaptureBridgeConnection> connection, double routedAtMs,
                                          qint64 sequence, qint64 inFlight);
    QString token() const;

    Dependencies m_dependencies;
    CaptureBridgeHealth m_health;
    mutable std::mutex m_tokenLock;
    QString m_token;
};

} // namespace tarvel
