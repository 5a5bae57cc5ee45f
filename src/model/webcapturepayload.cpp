/*
 * Reads, checks and writes one browser capture. decode parses the bytes through fromJson, which
 * fills in defaults but does not apply the contract's checks; validate is a separate step for the
 * caller to run on the result. captureID stays as it was sent, and its normalised form is worked
 * out anew whenever it is asked for.
 */
#include "model/webcapturepayload.h"

#include "platform/uuid.h"

#include <QUrl>

namespace tarvel {

namespace {

// An empty text counts as absent, so an empty mediaURL is neither checked as an address nor
// accepted as content.
bool isPresent(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

WebCaptureContractError contractError(WebCaptureErrorCode code, QString message) {
    return WebCaptureContractError{code, std::move(message)};
}

} // namespace

// An id sent as " Ab-C1 " becomes "ab-c1", so ids differing only in letter case or outer white
// space are the same capture. White space inside the id stays.
QString WebCapturePayload::normalizeCaptureID(const QString &captureID) {
    // QString::trimmed drops exactly the white space the contract names: the Unicode space, line and
    // paragraph separators, tab, U+000A to U+000D and U+0085.
    return captureID.trimmed().toLower();
}

QString WebCapturePayload::normalizedCaptureID() const {
    return normalizeCaptureID(captureID);
}

// With no content held apart, the payload itself must carry a media address or Base64 text.
std::optional<WebCaptureContractError> WebCapturePayload::validate() const {
    return validate(false);
}

// Returns at the first failing test, so a payload with version 2 and no id reports only the
// version.
std::optional<WebCaptureContractError> WebCapturePayload::validate(bool hasContentApart) const {
    if (version != 1)
        return contractError(WebCaptureErrorCode::unsupportedVersion,
                             QStringLiteral("Unsupported payload version ") + QString::number(version));
    // Testing the normalised id also refuses one made of white space alone.
    if (normalizedCaptureID().isEmpty())
        return contractError(WebCaptureErrorCode::invalidPayload, QStringLiteral("captureID is required"));
    if (isPresent(pageURL) && !isAcceptedCaptureURL(*pageURL))
        return contractError(WebCaptureErrorCode::invalidURL, QStringLiteral("Invalid pageURL"));
    // A bad media address fails the capture even when Base64 content is there as well.
    if (isPresent(mediaURL) && !isAcceptedCaptureURL(*mediaURL))
        return contractError(WebCaptureErrorCode::invalidURL, QStringLiteral("Invalid mediaURL"));
    // One of the three sources is enough. The Base64 text is only tested for being non-empty, so
    // text that cannot be decoded still passes here.
    if (!isPresent(mediaURL) && !isPresent(blobBase64) && !hasContentApart)
        return contractError(WebCaptureErrorCode::missingContent,
                             QStringLiteral("Capture requires mediaURL or blobBase64"));
    return std::nullopt;
}

QJsonObject WebCapturePayload::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("version"), version);
    writer.set(QStringLiteral("captureID"), captureID);
    writer.set(QStringLiteral("captureType"), webCaptureTypeRawValues.text(captureType));
    writer.setOptional(QStringLiteral("pageURL"), pageURL);
    writer.setOptional(QStringLiteral("pageTitle"), pageTitle);
    writer.setOptional(QStringLiteral("caption"), caption);
    writer.setOptional(QStringLiteral("mediaURL"), mediaURL);
    writer.setOptional(QStringLiteral("mimeType"), mimeType);
    writer.setOptional(QStringLiteral("fileNameHint"), fileNameHint);
    writer.setOptional(QStringLiteral("blobBase64"), blobBase64);
    writer.setOptional(QStringLiteral("width"), width);
    writer.setOptional(QStringLiteral("height"), height);
    writer.set(QStringLiteral("capturedAt"), capturedAt, json::DateForm::Iso8601);
    writer.set(QStringLiteral("siteAdapter"), webCaptureSiteAdapterRawValues.text(siteAdapter));
    // A clientMeta with no fields set is still written, as an empty object, which keeps it apart
    // from an absent one.
    if (clientMeta)
        writer.set(QStringLiteral("clientMeta"), QJsonValue(clientMeta->toJson()));
    return writer.object();
}

WebCapturePayload WebCapturePayload::fromJson(const json::ObjectReader &reader, const QDateTime &decodedAt) {
    WebCapturePayload payload;
    // A missing version counts as 1, which validate accepts; another number is kept for validate
    // to refuse.
    payload.version = reader.optionalInteger(QStringLiteral("version")).value_or(1);
    const std::optional<QString> captureID = reader.optionalString(QStringLiteral("captureID"));
    // Only an absent or null id is replaced; an empty one is kept and fails in validate. Decoding
    // the same bytes without an id twice gives two different ids, so they are not recognised as a
    // repeat. The conditional creates a UUID only when it is needed, which value_or would not do.
    payload.captureID = captureID ? *captureID : Uuid::create().toString();
    payload.captureType = webCaptureTypeRawValues.read(reader, QStringLiteral("captureType"));
    payload.pageURL = reader.optionalString(QStringLiteral("pageURL"));
    payload.pageTitle = reader.optionalString(QStringLiteral("pageTitle"));
    payload.caption = reader.optionalString(QStringLiteral("caption"));
    payload.mediaURL = reader.optionalString(QStringLiteral("mediaURL"));
    payload.mimeType = reader.optionalString(QStringLiteral("mimeType"));
    payload.fileNameHint = reader.optionalString(QStringLiteral("fileNameHint"));
    payload.blobBase64 = reader.optionalString(QStringLiteral("blobBase64"));
    payload.width = reader.optionalInteger(QStringLiteral("width"));
    payload.height = reader.optionalInteger(QStringLiteral("height"));
    // The fallback time comes from the caller, so this function does not read the clock itself.
    payload.capturedAt =
        reader.optionalDate(QStringLiteral("capturedAt"), json::DateForm::Iso8601).value_or(decodedAt);
    payload.siteAdapter = webCaptureSiteAdapterRawValues.readOptional(reader, QStringLiteral("siteAdapter"))
                              .value_or(WebCaptureSiteAdapter::generic);
    if (const std::optional<json::ObjectReader> meta = reader.optionalChild(QStringLiteral("clientMeta")))
        payload.clientMeta = WebCaptureClientMeta::fromJson(*meta);
    return payload;
}

Result<WebCapturePayload> WebCapturePayload::decode(const QByteArray &data, const QDateTime &decodedAt) {
    // The lambda carries decodedAt into fromJson, as decodeObject hands over only the reader.
    return json::decodeObject<WebCapturePayload>(
        data, [&decodedAt](const json::ObjectReader &reader) { return fromJson(reader, decodedAt); });
}

bool isAcceptedCaptureURL(const QString &text) {
    // Strict mode refuses malformed text that QUrl's default tolerant mode would try to correct.
    const QUrl url(text, QUrl::StrictMode);
    // A relative reference such as "images/a.png" is a valid QUrl, so the scheme needs a test of
    // its own.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // Only the scheme decides from here on; host and path are not examined, so a data address
    // needs no host.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("blob") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("file");
}

} // namespace tarvel
