#pragma once

#include "model/webcapturepayload.h"
#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

// A capture waiting for its import, with the failed attempts so far. Content sent as Base64 is kept
// decoded in a file of the inbox's own (`contentID`) and then absent from the payload.
struct QueuedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime enqueuedAt;
    std::optional<QString> lastError;
    std::optional<Uuid> contentID;

    bool operator==(const QueuedCapture &) const = default;
};

// A capture given up after its last attempt failed.
struct FailedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime failedAt;
    QString errorMessage;
    std::optional<Uuid> contentID; // as in QueuedCapture: the content is kept with the failed capture

    bool operator==(const FailedCapture &) const = default;
};

// What the capture inbox keeps across launches: the captures still to import (the first is next), the
// normalised ids of those imported with the time of their import, and the captures given up. A file of an
// earlier form holds Base64 content inside the payloads (and no content ids); it reads as it is.
struct CaptureInboxState {
    QList<QueuedCapture> pending;
    QHash<QString, QDateTime> processedIDs;
    QList<FailedCapture> failed;

    static QString fileName() { return QStringLiteral("capture-inbox-state.json"); }

    // The three members; dates in ISO 8601 with whole seconds.
    QJsonObject toJson() const;
    // All three members are required; a payload, date or content id that does not decode fails the whole
    // state.
    static CaptureInboxState fromJson(const json::ObjectReader &reader);
    // The file's text: pretty-printed with sorted keys, so an unchanged state writes identical bytes.
    QByteArray encode() const;
    static Result<CaptureInboxState> decode(const QByteArray &data);

    // The content ids of all pending and failed captures.
    QSet<Uuid> contentIDs() const;

    bool operator==(const CaptureInboxState &) const = default;
};

} // namespace tarvel
