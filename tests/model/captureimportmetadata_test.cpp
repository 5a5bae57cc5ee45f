/*
 * Pins the text forms of the two capture enumerations and the JSON form of the import metadata.
 * The JSON tests encode a fixed sample with toJson, damage the object where a failure is wanted,
 * and read it back through decode, which gives a Result to inspect. Writer and reader must be
 * given the same DateForm, as the form is not recorded among the four members.
 */
#include "model/captureimportmetadata.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Built from constants, so each call gives an equal record and a test can compare against a fresh
// one.
CaptureImportMetadata sampleMetadata() {
    CaptureImportMetadata metadata;
    metadata.captureID = QStringLiteral("cap-42");
    metadata.captureType = WebCaptureType::visibleScreenshot;
    // whole seconds: the ISO form carries no fraction
    metadata.capturedAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0, 5), QTimeZone::utc());
    metadata.siteAdapter = WebCaptureSiteAdapter::pinterest;
    return metadata;
}

// Wraps fromJson so that a decoding error comes back as a failed Result with its message, which
// the tests then read.
Result<CaptureImportMetadata> decode(const QJsonObject &object, json::DateForm form) {
    return json::catchDecodeError<CaptureImportMetadata>(
        [&] { return CaptureImportMetadata::fromJson(json::ObjectReader(object), form); });
}

} // namespace

TEST(WebCaptureType, text_forms_follow_the_capture_contract) {
    const QStringList texts{"image", "video", "visible_screenshot", "fullpage_screenshot",
                            "element_screenshot"};
    const QList<WebCaptureType> cases = webCaptureTypeRawValues.cases();
    // An ASSERT because the loop below pairs `cases` with `texts` by index; a longer list of cases
    // would run past the texts.
    ASSERT_EQ(cases, (QList<WebCaptureType>{
                         WebCaptureType::image, WebCaptureType::video, WebCaptureType::visibleScreenshot,
                         WebCaptureType::fullpageScreenshot, WebCaptureType::elementScreenshot}));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(webCaptureTypeRawValues.text(cases[i]), texts[i]);
        EXPECT_EQ(webCaptureTypeRawValues.parse(texts[i]), cases[i]);
    }
    for (const char *text : {"visibleScreenshot", "Image", "screenshot", ""})
        EXPECT_FALSE(webCaptureTypeRawValues.parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(WebCaptureSiteAdapter, text_forms_follow_the_capture_contract) {
    EXPECT_EQ(webCaptureSiteAdapterRawValues.cases(),
              (QList<WebCaptureSiteAdapter>{WebCaptureSiteAdapter::generic, WebCaptureSiteAdapter::x,
                                            WebCaptureSiteAdapter::pinterest}));
    EXPECT_EQ(webCaptureSiteAdapterRawValues.text(WebCaptureSiteAdapter::x), QStringLiteral("x"));
    EXPECT_EQ(webCaptureSiteAdapterRawValues.parse(u"pinterest"), WebCaptureSiteAdapter::pinterest);
    // Parsing is exact: "x" is a stored text while "X" is not.
    for (const char *text : {"X", "twitter", "Generic", ""})
        EXPECT_FALSE(webCaptureSiteAdapterRawValues.parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(CaptureImportMetadataJson, survives_a_round_trip_in_either_date_form) {
    for (const json::DateForm form : {json::DateForm::Iso8601, json::DateForm::Plain}) {
        const QJsonObject object = sampleMetadata().toJson(form);
        // QJsonObject gives its keys sorted, capitals before small letters, so "captureID"
        // precedes "capturedAt". Comparing the whole list also rules out extra members.
        EXPECT_EQ(object.keys(), (QStringList{"captureID", "captureType", "capturedAt", "siteAdapter"}));
        EXPECT_EQ(object.value("captureType").toString(), QStringLiteral("visible_screenshot"));
        const Result<CaptureImportMetadata> decoded = decode(object, form);
        ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, sampleMetadata());
        EXPECT_EQ(qHash(*decoded), qHash(sampleMetadata()));
    }
    EXPECT_EQ(sampleMetadata().toJson(json::DateForm::Iso8601).value("capturedAt").toString(),
              QStringLiteral("2025-03-01T12:00:05Z"));
}

TEST(CaptureImportMetadataJson, every_member_is_required_and_enumerations_are_exact) {
    for (const char *key : {"captureID", "captureType", "capturedAt", "siteAdapter"}) {
        // Encoded again for each key, so exactly one member is missing at a time and the error
        // must begin with its name.
        QJsonObject object = sampleMetadata().toJson(json::DateForm::Iso8601);
        object.remove(QString::fromLatin1(key));
        const Result<CaptureImportMetadata> decoded = decode(object, json::DateForm::Iso8601);
        ASSERT_FALSE(decoded.ok()) << key;
        EXPECT_TRUE(decoded.error().startsWith(QString::fromLatin1(key))) << decoded.error().toStdString();
    }
    QJsonObject object = sampleMetadata().toJson(json::DateForm::Iso8601);
    object.insert("siteAdapter", "Pinterest");
    EXPECT_FALSE(decode(object, json::DateForm::Iso8601).ok());
    // Starts from a good object again; with the misspelt adapter left in, decoding would fail
    // whatever the date form.
    object = sampleMetadata().toJson(json::DateForm::Iso8601);
    EXPECT_FALSE(decode(object, json::DateForm::Plain).ok()) << "an ISO date is no plain date";
}
