#pragma once

#include "model/webcaptureclientmeta.h"
#include "model/webcapturecontracterror.h"
#include "model/webcapturesiteadapter.h"
#include "model/webcapturetype.h"
#include "platform/json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvel {

// One item the browser extension captured: an image, a video or a screenshot of a page, delivered as an
// address to fetch (mediaURL) or as the content itself in Base64 (blobBase64), with the page's address
// and title. The JSON contract between the extension and the application; dates in ISO 8601.
struct WebCapturePayload {
    qint64 version = 1;
    QString captureID; // as sent; see normalizedCaptureID()
    WebCaptureType captureType = WebCaptureType::image;
    std::optional<QString> pageURL;
    std::optional<QString> pageTitle;
    std::optional<QString> caption;
    std::optional<QString> mediaURL;
    std::optional<QString> mimeType;
    std::optional<QString> fileNameHint;
    std::optional<QString> blobBase64; // may hold a whole media file: pass payloads by reference or move
    std::optional<qint64> width;
    std::optional<qint64> height;
    QDateTime capturedAt;
    WebCaptureSiteAdapter siteAdapter = WebCaptureSiteAdapter::generic;
    std::optional<WebCaptureClientMeta> clientMeta;

    // The id by which repeated captures are recognised: white space and line breaks trimmed at both
    // ends, then lower-cased.
    QString normalizedCaptureID() const;
    static QString normalizeCaptureID(const QString &captureID);

    // The first check the capture fails, in the contract's order (version, id, page address, media
    // address, content); none when it passes. Never looks into the content.
    std::optional<WebCaptureContractError> validate() const;
    // As validate(), for a payload whose Base64 content is held apart from it (WebCaptureRequestBody):
    // `hasContentApart` tells whether that content is there.
    std::optional<WebCaptureContractError> validate(bool hasContentApart) const;

    // The always-written members (version, captureID, captureType, capturedAt, siteAdapter) and the
    // optional ones that are present.
    QJsonObject toJson() const;
    // Absent or null members take their defaults: version 1, a fresh upper-case UUID as captureID,
    // `decodedAt` as capturedAt, the generic site adapter. captureType is required; an unknown
    // enumeration text, a wrong type or a date in another form throws json::DecodeError naming the key.
    static WebCapturePayload fromJson(const json::ObjectReader &reader, const QDateTime &decodedAt);
    // Parses a request body or stored text as one payload object.
    static Result<WebCapturePayload> decode(const QByteArray &data, const QDateTime &decodedAt);

    bool operator==(const WebCapturePayload &) const = default;
};

// The address rule for pageURL and mediaURL: a text that parses as a URL with a scheme, the scheme
// (in any letter case) one of http, https, blob, data and file.
bool isAcceptedCaptureURL(const QString &text);

} // namespace tarvel
