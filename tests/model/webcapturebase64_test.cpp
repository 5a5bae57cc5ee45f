#include "model/webcapturebase64.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// What Qt's strict decoder makes of the text, for comparison.
std::optional<QByteArray> qtDecoded(const QByteArray &text) {
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace

TEST(WebCaptureBase64, decodes_every_length_and_byte_value_as_qt_does) {
    QRandomGenerator random(7);
    for (int length = 1; length <= 70; ++length) {
        QByteArray content(length, Qt::Uninitialized);
        for (char &byte : content)
            byte = char(random.bounded(256));
        QByteArray text = content.toBase64();
        ASSERT_EQ(qtDecoded(text), content);
        ASSERT_TRUE(WebCaptureBase64::decodeInPlace(text)) << length;
        EXPECT_EQ(text, content) << length;
    }
    QByteArray allValues;
    for (int value = 0; value < 256; ++value)
        allValues.append(char(value));
    QByteArray text = allValues.toBase64();
    ASSERT_TRUE(WebCaptureBase64::decodeInPlace(text));
    EXPECT_EQ(text, allValues);
}

TEST(WebCaptureBase64, leaves_text_in_any_other_form_unchanged) {
    for (const char *form : {"", "aGk", "aGk=\n", "aGVs bG8=", "aGk==", "a===", "====", "aG=k", "a-_b",
                             "aGVsbG8", "aR==", "aGl=", "aGk=aGk="}) {
        QByteArray text(form);
        EXPECT_FALSE(WebCaptureBase64::isCanonical(text)) << form;
        EXPECT_FALSE(WebCaptureBase64::decodeInPlace(text)) << form;
        EXPECT_EQ(text, QByteArray(form)) << form;
    }
}

TEST(WebCaptureBase64, canonical_text_is_the_one_encoding_of_its_bytes) {
    // Unused bits set ("aR==", "aGl=") would decode to the same bytes as other text; such text is left to
    // the general decoder, so text decoded in place always encodes back to itself.
    for (const char *form : {"aQ==", "aGk=", "aGVsbG8=", "AAAA", "+/+/"}) {
        QByteArray text(form);
        ASSERT_TRUE(WebCaptureBase64::decodeInPlace(text)) << form;
        EXPECT_EQ(text.toBase64(), QByteArray(form)) << form;
    }
}
