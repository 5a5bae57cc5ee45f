#pragma once

#include "platform/cancellationtoken.h"
#include "services/downloadprogress.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tarvel {

// The one model download an inference service runs at a time: which model, the token that tells the
// running operation from one a cancel superseded, the cancellation of its transfer, and where its progress
// records go. Lives inside the service and is touched on its actor's thread only, but for its relay.
//
// A record is posted to the relay, an object of the thread that made the service and as long-lived as the
// service, never to the handler's context: the context (a settings tab) belongs to that thread, which may
// destroy it between the actor's look at it and the post. The relay looks at the context on its own thread,
// where nothing can destroy it meanwhile.
class ModelDownloadTracker final {
public:
    // One download operation, as begin() marked it.
    struct Operation {
        QString modelId;
        QUuid token;
        CancellationToken transfer; // cancelled by cancel()
    };

    // `modelKind` names the catalogue in console lines ("vision", "embedding").
    explicit ModelDownloadTracker(QString modelKind);

    // Progress records go to `handler` on the thread that made the service (where `context` must live), and
    // are dropped once the context is gone.
    void setProgressHandler(QPointer<QObject> context, std::function<void(DownloadProgress)> handler);
    const std::optional<QString> &downloadingModelId() const { return m_downloadingModelId; }

    // Marks `modelId` as the model being downloaded; the caller refuses a second download before.
    Operation begin(const QString &modelId);
    // False once a cancel (and perhaps a newer download) has superseded the operation.
    bool isCurrent(const Operation &operation) const;
    // Clears the marks of a finished operation; a cancel followed at once by a new download keeps the new
    // one's marks.
    void end(const Operation &operation);
    // Cancels the running transfer and supersedes its operation.
    void cancel();
    // Hands `progress` to the handler; nothing without one.
    void report(const DownloadProgress &progress) const;

private:
    const QString m_modelKind;
    mutable QObject m_relay; // of the thread that made the service; posting to it changes nothing here
    QPointer<QObject> m_progressContext;
    std::function<void(DownloadProgress)> m_progressHandler;
    CancellationToken m_activeTransfer; // cancels the transfer now running
    QUuid m_operationToken = QUuid::createUuid();
    std::optional<QString> m_downloadingModelId;
};

} // namespace tarvel
