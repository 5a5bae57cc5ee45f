#pragma once

#include "model/webcapturepayload.h"
#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// A capture waiting for its import, with the failed attempts so far; content sent as Base64 stays in its
// payload until the capture is imported.
struct QueuedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime enqueuedAt;
    std::optional<QString> lastError;
    // Read only from a file an earlier version wrote, which kept the content decoded in a file of its own
    // by this id; the inbox puts the content back into the payload on load. Never written.
    std::optional<Uuid> contentID;
    // Its imports that the application did not live through (a crash in decoding its picture, say), counted
    // from the mark an import leaves beside the file while it runs, and cleared once an import of it has an
    // outcome. Omitted from the file when zero.
    qint64 unfinishedImports = 0;

    // Its object in the file's "pending" list.
    QJsonObject toJson() const;

    bool operator==(const QueuedCapture &) const = default;
};

// A capture given up after its last attempt failed.
struct FailedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime failedAt;
    QString errorMessage;
    std::optional<Uuid> contentID; // as in QueuedCapture

    // Its object in the file's "failed" list.
    QJsonObject toJson() const;

    bool operator==(const FailedCapture &) const = default;
};

// What the capture inbox keeps across launches: the captures still to import (the first is next), the
// normalised ids of those imported with the time of their import, and the captures given up.
struct CaptureInboxState {
    QList<QueuedCapture> pending;
    QHash<QString, QDateTime> processedIDs;
    QList<FailedCapture> failed;

    static QString fileName() { return QStringLiteral("capture-inbox-state.json"); }

    // The three members; dates in ISO 8601 with whole seconds.
    QJsonObject toJson() const;
    // All three members are required; a payload, date or content id that does not decode fails the whole
    // state. The content ids of an earlier version's file are read into the records.
    static CaptureInboxState fromJson(const json::ObjectReader &reader);
    // The file's text: pretty-printed with sorted keys, so an unchanged state writes identical bytes.
    QByteArray encode() const;
    static Result<CaptureInboxState> decode(const QByteArray &data);

    bool operator==(const CaptureInboxState &) const = default;
};

} // namespace tarvel
