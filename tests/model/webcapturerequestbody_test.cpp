/*
 * Compares two ways of decoding the same web capture body. WebCaptureRequestBody can keep the
 * Base64 content apart as bytes instead of as a string in the payload, yet for each body in the
 * table it must agree with WebCapturePayload::decode on success, error text, validation and final
 * payload. The table also fixes which bodies have their content kept apart, so losing that
 * separate handling is noticed even while the results still agree. The last case looks at the
 * content before the payload is taken.
 */
#include "model/webcapturerequestbody.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Given to both decoders: the bodies here carry no capturedAt, so with two different times the
// resulting payloads would differ.
const QDateTime bodyDecodedAt(QDate(2025, 3, 1), QTime(9, 15, 0), QTimeZone::utc());

struct BodyCase {
    const char *name;
    const char *body;
    bool contentApart; // whether the content is kept as the body's bytes
};

} // namespace

// Whichever way a body is read, the capture is the one WebCapturePayload::decode makes of it.
TEST(WebCaptureRequestBody, reads_every_body_as_the_payload_decoder_does) {
    const QList<BodyCase> cases{
        {"content last", R"({"captureID":"c","captureType":"image","blobBase64":"aGVsbG8="})", true},
        {"content first", R"({"blobBase64":"aGk=","captureID":"c","captureType":"image"})", true},
        {"blanks around",
         "\r\n { \"captureID\" : \"c\" ,\n\t\"blobBase64\" :\t\"aGk=\" , \"captureType\":\"image\" } \n",
         true},
        {"nested values skipped",
         R"({"captureID":"c","clientMeta":{"stitchGroup":"g\"}","extra":[1,{"blobBase64":"x"}]},)"
         R"("captureType":"image","width":12,"pageTitle":"a \"quoted\" \\ title","blobBase64":"aGk="})",
         true},
        {"text that is not Base64 stays text",
         R"({"captureID":"c","captureType":"image","blobBase64":"a b!"})", true},
        {"escaped slash", R"({"captureID":"c","captureType":"image","blobBase64":"a\/b="})", false},
        {"line break escape", R"({"captureID":"c","captureType":"image","blobBase64":"aGk=\n"})", false},
        {"unicode escape", R"({"captureID":"c","captureType":"image","blobBase64":"a\u0042"})", false},
        {"letters beyond ASCII",
         "{\"captureID\":\"c\",\"captureType\":\"image\",\"blobBase64\":\"a\xc3\xa9\"}", false},
        {"empty content", R"({"captureID":"c","captureType":"image","blobBase64":""})", false},
        {"content not a string", R"({"captureID":"c","captureType":"image","blobBase64":null})", false},
        {"only nested content",
         R"({"captureID":"c","captureType":"image","clientMeta":{"blobBase64":"aGk="}})", false},
        {"content named twice",
         R"({"captureID":"c","captureType":"image","blobBase64":"aGk=","blobBase64":"aGVsbG8="})", false},
        {"escaped member name",
         R"({"captureID":"c","captureType":"image","blobBase64":"aGk=","blob\u0042ase64":"aGVsbG8="})",
         false},
        {"no content", R"({"captureID":"c","captureType":"image","mediaURL":"https://example.com/a.png"})",
         false},
        {"type missing", R"({"captureID":"c","blobBase64":"aGk="})", false},
        {"trailing text", R"({"captureID":"c","captureType":"image","blobBase64":"aGk="} x)", false},
        {"unterminated", R"({"captureID":"c","captureType":"image","blobBase64":"aGk=)", false},
        {"not an object", R"(["blobBase64","aGk="])", false},
        {"empty object", "{}", false},
        {"nothing", "", false},
    };
    for (const BodyCase &c : cases) {
        const QByteArray body(c.body);
        const Result<WebCapturePayload> expected = WebCapturePayload::decode(body, bodyDecodedAt);
        Result<WebCaptureRequestBody> read = WebCaptureRequestBody::decode(body, bodyDecodedAt);
        ASSERT_EQ(read.ok(), expected.ok()) << c.name;
        if (!expected) {
            EXPECT_EQ(read.error(), expected.error()) << c.name;
            // A refused body ends here, so contentApart says nothing for cases that both decoders
            // refuse.
            continue;
        }
        EXPECT_EQ(read->base64Content.has_value(), c.contentApart) << c.name;
        EXPECT_EQ(read->validate(), expected->validate()) << c.name;
        // Comes last because it moves out of read, which the checks above still need whole.
        EXPECT_EQ(std::move(*read).takePayload(), *expected) << c.name;
    }
}

TEST(WebCaptureRequestBody, content_kept_apart_counts_as_content) {
    Result<WebCaptureRequestBody> read = WebCaptureRequestBody::decode(
        R"({"captureID":"c","captureType":"image","blobBase64":"aGk="})", bodyDecodedAt);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->base64Content, QByteArray("aGk="));
    // The payload alone has neither blobBase64 nor mediaURL here, so the next check passes only if
    // validate() counts base64Content.
    EXPECT_FALSE(read->payload.blobBase64.has_value());
    EXPECT_FALSE(read->validate().has_value());

    // This has a value but holds no bytes; like an empty blobBase64 string, it must not count as
    // content.
    read->base64Content = QByteArray();
    ASSERT_TRUE(read->validate().has_value());
    EXPECT_EQ(read->validate()->code, WebCaptureErrorCode::missingContent);
}
