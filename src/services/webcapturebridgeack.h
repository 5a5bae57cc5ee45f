#pragma once

#include "model/webcaptureerrorcode.h"
#include "platform/json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvel {

// The JSON body of every reply of the capture bridge. The six state fields appear only in the health
// answer; absent fields are left out of the JSON, never written as null or false.
struct WebCaptureBridgeAck {
    bool ok = false;
    std::optional<QString> captureID;
    QString status;
    QString message;
    std::optional<WebCaptureErrorCode> errorCode;
    std::optional<QString> themeMode;
    std::optional<QString> accentColor;
    std::optional<bool> libraryReady;
    std::optional<bool> captureReady;
    std::optional<bool> aiTaggingEnabled;
    std::optional<bool> hasVisionModel;

    // A reply of status "error" with its message and code.
    static WebCaptureBridgeAck error(QString message, WebCaptureErrorCode code);

    QJsonObject toJson() const;
    // ok, status and message are required; an error code outside the table fails.
    static WebCaptureBridgeAck fromJson(const json::ObjectReader &reader);

    bool operator==(const WebCaptureBridgeAck &) const = default;
};

} // namespace tarvel
