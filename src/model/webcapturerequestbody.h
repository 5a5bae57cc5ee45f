#pragma once

#include "model/webcapturepayload.h"
#include "platform/result.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace tarvel {

// A capture as the bridge receives it: the request body read as a payload, with the Base64 content kept
// as the body's own bytes (`base64Content`) instead of text in the payload. The content can be hundreds
// of megabytes; as text it would be converted to 16-bit characters and back, and it is only ever decoded.
// A body whose content the quick reading cannot take exactly (escapes, characters outside printable
// ASCII, anything unusual) is read as a whole and keeps its content in the payload, so the outcome is
// the same either way.
struct WebCaptureRequestBody {
    WebCapturePayload payload; // its blobBase64 is absent while `base64Content` holds the content
    std::optional<QByteArray> base64Content;

    // As WebCapturePayload::decode. Takes the body so the content can stay in its bytes.
    static Result<WebCaptureRequestBody> decode(QByteArray body, const QDateTime &decodedAt);
    // A payload that carries its content itself.
    static WebCaptureRequestBody fromPayload(WebCapturePayload payload);

    // As WebCapturePayload::validate, counting content held apart.
    std::optional<WebCaptureContractError> validate() const;
    // The payload with content held apart put back as its text.
    WebCapturePayload takePayload() &&;

    bool operator==(const WebCaptureRequestBody &) const = default;
};

} // namespace tarvel
