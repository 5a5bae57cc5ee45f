#pragma once

#include "model/webcapturepayload.h"
#include "platform/json.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// A capture waiting for its import, with the failed attempts so far.
struct QueuedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime enqueuedAt;
    std::optional<QString> lastError;

    bool operator==(const QueuedCapture &) const = default;
};

// A capture given up after its last attempt failed.
struct FailedCapture {
    WebCapturePayload payload;
    qint64 attempts = 0;
    QDateTime failedAt;
    QString errorMessage;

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
    // All three members are required; a payload or date that does not decode fails the whole state.
    static CaptureInboxState fromJson(const json::ObjectReader &reader);
    // The file's text: pretty-printed with sorted keys, so an unchanged state writes identical bytes.
    QByteArray encode() const;
    static Result<CaptureInboxState> decode(const QByteArray &data);

    bool operator==(const CaptureInboxState &) const = default;
};

} // namespace tarvel
