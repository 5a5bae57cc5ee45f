/*
 * Checks the contract of a web capture sent as JSON: decoding, which fills in defaults or refuses
 * the body, validation, which reports one error or none for a decoded payload, and writing back to
 * JSON. Most decoding cases pass a fixed time, so that a default capture time can be compared
 * exactly. The validation cases start from one payload that passes and alter it, which ties the
 * expected error to that alteration. The last cases cover the normalised form of ids and the exact
 * texts of error codes.
 */
#include "model/webcapturepayload.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Passed as the time of decoding: a body without capturedAt must come out with exactly this value.
const QDateTime decodedAt(QDate(2025, 3, 1), QTime(9, 15, 0), QTimeZone::utc());

Result<WebCapturePayload> decode(const char *json) {
    return WebCapturePayload::decode(QByteArray(json), decodedAt);
}

// Fields not set here keep the payload's own defaults, and the "valid" case depends on those
// passing validation too.
WebCapturePayload valid() {
    WebCapturePayload payload;
    payload.captureID = QStringLiteral("cap-1");
    payload.blobBase64 = QStringLiteral("aGVsbG8=");
    payload.capturedAt = decodedAt;
    return payload;
}

// A code without a value means the altered payload must pass; the message is then not looked at.
struct ValidationCase {
    const char *name;
    std::function<void(WebCapturePayload &)> change;
    std::optional<WebCaptureErrorCode> code;
    const char *message;
};

} // namespace

TEST(WebCapturePayload, a_body_with_only_type_and_content_takes_the_defaults) {
    const Result<WebCapturePayload> payload = decode(R"({"captureType":"image","blobBase64":"aGk="})");
    ASSERT_TRUE(payload.ok()) << payload.error().toStdString();
    EXPECT_EQ(payload->version, 1);
    // The made-up id differs from one decoding to the next, so only its form can be checked: it
    // parses as a UUID and is written in capitals.
    EXPECT_TRUE(Uuid::parse(payload->captureID).has_value());
    EXPECT_EQ(payload->captureID, payload->captureID.toUpper());
    EXPECT_EQ(payload->capturedAt, decodedAt);
    EXPECT_EQ(payload->siteAdapter, WebCaptureSiteAdapter::generic);
    EXPECT_FALSE(payload->validate().has_value());
    const QJsonObject written = payload->toJson();
    // Fields without a value are left out instead of being written as null, so six keys remain.
    EXPECT_EQ(written.keys(), (QStringList{"blobBase64", "captureID", "captureType", "capturedAt",
                                           "siteAdapter", "version"}));
    EXPECT_EQ(written.value("capturedAt").toString(), QStringLiteral("2025-03-01T09:15:00Z"));

    const Result<WebCapturePayload> again = decode(R"({"captureType":"image","blobBase64":"aGk="})");
    // Two bodies with identical text still count as two captures, because each decoding makes an
    // id of its own.
    EXPECT_NE(again->captureID, payload->captureID);
}

TEST(WebCapturePayload, decoding_fails_on_what_the_contract_refuses) {
    // In turn: the type absent, null and unknown; an unknown adapter; a number where a date text
    // belongs; a text where a number belongs; an array in place of the object; and text that is no
    // JSON. The type has no default, so a null one fails just as an absent one does.
    for (const char *json :
         {R"({"blobBase64":"aGk="})", R"({"captureType":null})", R"({"captureType":"screenshot"})",
          R"({"captureType":"image","siteAdapter":"X"})", R"({"captureType":"image","capturedAt":12345})",
          R"({"captureType":"image","version":"1"})", R"([1,2])", "not json"})
        EXPECT_FALSE(decode(json).ok()) << json;
}

TEST(WebCapturePayload, null_and_unknown_members_are_absent_and_ignored) {
    const Result<WebCapturePayload> payload = decode(
        R"({"captureType":"video","captureID":null,"siteAdapter":null,"clientMeta":{},"extra":1,"pageTitle":null})");
    ASSERT_TRUE(payload.ok()) << payload.error().toStdString();
    // A null id is replaced by a made-up one; left empty, it would be refused by validation.
    EXPECT_FALSE(payload->captureID.isEmpty());
    EXPECT_EQ(payload->siteAdapter, WebCaptureSiteAdapter::generic);
    EXPECT_FALSE(payload->pageTitle.has_value());
    ASSERT_TRUE(payload->clientMeta.has_value());
    // An empty object and an absent one stay distinct: {} gives a clientMeta with no field set and
    // is written back as {}, while null gives no clientMeta and no key in the output.
    EXPECT_EQ(*payload->clientMeta, WebCaptureClientMeta{});
    EXPECT_TRUE(payload->toJson().value("clientMeta").toObject().isEmpty());

    const Result<WebCapturePayload> withoutMeta = decode(R"({"captureType":"image","clientMeta":null})");
    EXPECT_FALSE(withoutMeta->toJson().contains("clientMeta"));
}

TEST(WebCapturePayload, survives_a_round_trip_with_every_field) {
    WebCapturePayload payload = valid();
    payload.version = 1;
    payload.captureType = WebCaptureType::fullpageScreenshot;
    payload.pageURL = QStringLiteral("https://example.com/a");
    payload.pageTitle = QStringLiteral("A page");
    payload.caption = QStringLiteral("note");
    payload.mediaURL = QStringLiteral("https://example.com/a.png");
    payload.mimeType = QStringLiteral("image/png");
    payload.fileNameHint = QStringLiteral("a.png");
    payload.width = 1200;
    payload.height = 800;
    payload.siteAdapter = WebCaptureSiteAdapter::pinterest;
    WebCaptureClientMeta meta;
    meta.extensionVersion = QStringLiteral("1.2");
    meta.stitchGroup = QStringLiteral("g");
    meta.stitchIndex = 2;
    meta.stitchTotal = 3;
    // 400.5, like 0.75 below, has an exact binary form, so comparing for equality after the round
    // trip is fair.
    meta.stitchScrollY = 400.5;
    meta.stitchDPR = 2;
    meta.stitchTotalHeight = 1000;
    meta.adapterConfidence = 0.75;
    payload.clientMeta = meta;
    const QByteArray text = QJsonDocument(payload.toJson()).toJson();
    // Decodes with a time other than the payload's own: if capturedAt were lost on the way, the
    // current time would take its place and the comparison would fail.
    const Result<WebCapturePayload> decoded =
        WebCapturePayload::decode(text, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, payload);
}

TEST(WebCapturePayload, validation_reports_the_first_failing_check) {
    // An empty pageURL passes as if absent, while one of spaces is refused; a captureID of blanks
    // is refused like an empty one. For mediaURL, blob, data and file addresses pass, but ftp is
    // refused even when blobBase64 already supplies the content.
    const QList<ValidationCase> cases{
        {"valid", [](WebCapturePayload &) {}, std::nullopt, ""},
        {"version 0", [](WebCapturePayload &p) { p.version = 0; }, WebCaptureErrorCode::unsupportedVersion,
         "Unsupported payload version 0"},
        {"version 2", [](WebCapturePayload &p) { p.version = 2; }, WebCaptureErrorCode::unsupportedVersion,
         "Unsupported payload version 2"},
        {"version -1 without content",
         [](WebCapturePayload &p) {
             // Two faults at once: the version has to be the one reported, so it must be checked
             // before the content.
             p.version = -1;
             p.blobBase64.reset();
         },
         WebCaptureErrorCode::unsupportedVersion, "Unsupported payload version -1"},
        {"empty id", [](WebCapturePayload &p) { p.captureID = QString(); },
         WebCaptureErrorCode::invalidPayload, "captureID is required"},
        {"blank id", [](WebCapturePayload &p) { p.captureID = QStringLiteral(" \n\t "); },
         WebCaptureErrorCode::invalidPayload, "captureID is required"},
        {"page without scheme", [](WebCapturePayload &p) { p.pageURL = QStringLiteral("example.com/page"); },
         WebCaptureErrorCode::invalidURL, "Invalid pageURL"},
        {"page of spaces", [](WebCapturePayload &p) { p.pageURL = QStringLiteral("   "); },
         WebCaptureErrorCode::invalidURL, "Invalid pageURL"},
        {"page in capitals", [](WebCapturePayload &p) { p.pageURL = QStringLiteral("HTTPS://EXAMPLE.COM"); },
         std::nullopt, ""},
        {"empty page", [](WebCapturePayload &p) { p.pageURL = QString(); }, std::nullopt, ""},
        {"ftp media beside content",
         [](WebCapturePayload &p) { p.mediaURL = QStringLiteral("ftp://host/a.png"); },
         WebCaptureErrorCode::invalidURL, "Invalid mediaURL"},
        {"blob media", [](WebCapturePayload &p) { p.mediaURL = QStringLiteral("blob:https://x/1"); },
         std::nullopt, ""},
        {"data media",
         [](WebCapturePayload &p) { p.mediaURL = QStringLiteral("data:image/png;base64,aGk="); },
         std::nullopt, ""},
        {"file media", [](WebCapturePayload &p) { p.mediaURL = QStringLiteral("file:///tmp/a.png"); },
         std::nullopt, ""},
        {"no content",
         [](WebCapturePayload &p) {
             p.blobBase64.reset();
             p.mediaURL.reset();
         },
         WebCaptureErrorCode::missingContent, "Capture requires mediaURL or blobBase64"},
        {"empty content",
         [](WebCapturePayload &p) {
             // Both fields have a value here, but an empty one: having a value is not enough to
             // count as content.
             p.blobBase64 = QString();
             p.mediaURL = QString();
         },
         WebCaptureErrorCode::missingContent, "Capture requires mediaURL or blobBase64"},
        {"media only",
         [](WebCapturePayload &p) {
             p.blobBase64.reset();
             p.mediaURL = QStringLiteral("https://x/a.png");
         },
         std::nullopt, ""},
    };
    for (const ValidationCase &test : cases) {
        WebCapturePayload payload = valid();
        test.change(payload);
        const std::optional<WebCaptureContractError> error = payload.validate();
        // An ASSERT, because test.code is dereferenced below: an unexpected error in a case that
        // should pass would otherwise read an empty optional. It also ends the test, so later
        // cases do not run.
        ASSERT_EQ(error.has_value(), test.code.has_value()) << test.name;
        if (!error)
            continue;
        EXPECT_EQ(error->code, *test.code) << test.name;
        EXPECT_EQ(error->message, QString::fromUtf8(test.message)) << test.name;
        EXPECT_EQ(error->description(), error->message) << test.name;
    }
}

TEST(WebCapturePayload, normalised_ids_ignore_surrounding_space_and_letter_case) {
    EXPECT_EQ(WebCapturePayload::normalizeCaptureID(QStringLiteral(" ABC-1\n")), QStringLiteral("abc-1"));
    // The line separator U+2028 and the no-break space U+00A0 lie outside ASCII, so trimming has
    // to go by Unicode white space.
    EXPECT_EQ(WebCapturePayload::normalizeCaptureID(QString::fromUtf8("\u2028Id\u00a0")),
              QStringLiteral("id"));
}

TEST(WebCaptureErrorCode, text_forms_are_exact) {
    EXPECT_EQ(webCaptureErrorCodeRawValues.text(WebCaptureErrorCode::duplicate), QStringLiteral("DUPLICATE"));
    EXPECT_EQ(webCaptureErrorCodeRawValues.parse(u"INVALID_URL"), WebCaptureErrorCode::invalidURL);
    // Reading respects letter case: the enumerator's own spelling is not its text form.
    EXPECT_FALSE(webCaptureErrorCodeRawValues.parse(u"duplicate").has_value());
}
