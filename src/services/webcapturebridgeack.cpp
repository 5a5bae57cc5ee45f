/*
 * Builds the capture bridge's reply and converts it to and from JSON. Writing and reading name the
 * same eleven keys separately, so a new field has to be added to both, or it is lost on the way.
 */
#include "services/webcapturebridgeack.h"

namespace tarvel {

// The other optional fields stay empty, so the JSON of an error holds just ok, status, message and
// errorCode.
WebCaptureBridgeAck WebCaptureBridgeAck::error(QString message, WebCaptureErrorCode code) {
    WebCaptureBridgeAck ack;
    ack.ok = false;
    ack.status = QStringLiteral("error");
    ack.message = std::move(message);
    ack.errorCode = code;
    return ack;
}

QJsonObject WebCaptureBridgeAck::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("ok"), ok);
    writer.setOptional(QStringLiteral("captureID"), captureID);
    writer.set(QStringLiteral("status"), status);
    writer.set(QStringLiteral("message"), message);
    // The code travels as text from the same table that fromJson reads it with.
    if (errorCode)
        writer.set(QStringLiteral("errorCode"), webCaptureErrorCodeRawValues.text(*errorCode));
    writer.setOptional(QStringLiteral("themeMode"), themeMode);
    writer.setOptional(QStringLiteral("accentColor"), accentColor);
    // A state that is present but false is still written, so a reader can tell "not ready" from
    // "not stated".
    writer.setOptional(QStringLiteral("libraryReady"), libraryReady);
    writer.setOptional(QStringLiteral("captureReady"), captureReady);
    writer.setOptional(QStringLiteral("aiTaggingEnabled"), aiTaggingEnabled);
    writer.setOptional(QStringLiteral("hasVisionModel"), hasVisionModel);
    return writer.object();
}

// Returns a plain ack, not a Result: a missing required key or an unknown error code is reported
// through the reader, so the caller provides the handling, as json::decodeObject does.
WebCaptureBridgeAck WebCaptureBridgeAck::fromJson(const json::ObjectReader &reader) {
    WebCaptureBridgeAck ack;
    ack.ok = reader.boolean(QStringLiteral("ok"));
    ack.captureID = reader.optionalString(QStringLiteral("captureID"));
    ack.status = reader.string(QStringLiteral("status"));
    ack.message = reader.string(QStringLiteral("message"));
    ack.errorCode = webCaptureErrorCodeRawValues.readOptional(reader, QStringLiteral("errorCode"));
    ack.themeMode = reader.optionalString(QStringLiteral("themeMode"));
    ack.accentColor = reader.optionalString(QStringLiteral("accentColor"));
    ack.libraryReady = reader.optionalBoolean(QStringLiteral("libraryReady"));
    ack.captureReady = reader.optionalBoolean(QStringLiteral("captureReady"));
    ack.aiTaggingEnabled = reader.optionalBoolean(QStringLiteral("aiTaggingEnabled"));
    ack.hasVisionModel = reader.optionalBoolean(QStringLiteral("hasVisionModel"));
    return ack;
}

} // namespace tarvel
