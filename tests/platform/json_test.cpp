/*
 * Pins down how values become JSON text and come back, and what a failed reading reports. Round
 * trips of a whole record go through encodeSample and decodeSample, which must agree on the keys
 * and on the form of each date. Failed readings go through failureOf, which turns a reading into
 * its error text, so a table row needs just some JSON, a getter call and the expected message. The
 * other tests fix the text itself: date formats, slash escaping, key order and indentation.
 */
#include "platform/json.h"
#include "support/qtprinters.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;
using namespace tarvel::json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Milliseconds default to zero, which suits the ISO form because it holds whole seconds; tests of
// the plain form pass them where they matter.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// Gives a test a bare object to build an ObjectReader on. Text that does not parse is recorded as
// a failure without ending the test, which then goes on with an empty object where every key is
// missing.
QJsonObject objectFrom(const char *text) {
    const Result<QJsonObject> object = parseObject(QByteArray(text));
    EXPECT_TRUE(object.ok()) << text;
    return object ? *object : QJsonObject();
}

// The message a reading fails with, or "" when it succeeds.
QString failureOf(const char *text, const std::function<void(const ObjectReader &)> &read) {
    // The 0 returned by the callback only satisfies decodeObject<int>, which needs a value for the
    // successful case. What counts is whether an error came out instead.
    const Result<int> result = decodeObject<int>(QByteArray(text), [&](const ObjectReader &reader) {
        read(reader);
        return 0;
    });
    return result ? QString() : result.error();
}

// The defaulted comparison covers every member, so a field added here but forgotten in
// encodeSample or decodeSample breaks the round trip as soon as a test gives it a value other than
// its default.
struct Sample {
    Uuid id;
    QString name;
    qint64 rating = 0;
    double ratio = 0;
    bool starred = false;
    // Travels in DateForm::Plain and keeps its milliseconds. `captured` travels as Iso8601, which
    // drops them, so a sample meant to compare equal afterwards needs `captured` on a whole
    // second.
    QDateTime created;
    QDateTime captured;
    QByteArray blob;
    QUrl page;
    QStringList tags;
    QList<Uuid> related;
    std::optional<QString> caption;
    std::optional<qint64> width;
    // Written under "children" as a list of objects, so {1, 5} becomes
    // [{"rating":1},{"rating":5}]. This brings nested readers into the round trip.
    QList<qint64> childRatings;
    bool operator==(const Sample &) const = default;
};

QByteArray encodeSample(const Sample &sample) {
    ObjectWriter writer;
    writer.set(QStringLiteral("id"), sample.id);
    writer.set(QStringLiteral("name"), sample.name);
    writer.set(QStringLiteral("rating"), sample.rating);
    writer.set(QStringLiteral("ratio"), sample.ratio);
    writer.set(QStringLiteral("starred"), sample.starred);
    // The form is not stored beside the value, so decodeSample has to ask for the same one: a
    // plain date is a number, an ISO date is a string, and reading one as the other is refused.
    writer.set(QStringLiteral("created"), sample.created, DateForm::Plain);
    writer.set(QStringLiteral("captured"), sample.captured, DateForm::Iso8601);
    writer.set(QStringLiteral("blob"), sample.blob);
    writer.set(QStringLiteral("page"), sample.page);
    writer.set(QStringLiteral("tags"), sample.tags);
    writer.set(QStringLiteral("related"), sample.related);
    // An empty optional adds nothing to the object, not even a null, so decoding has to cope with
    // the key being absent.
    writer.setOptional(QStringLiteral("caption"), sample.caption);
    writer.setOptional(QStringLiteral("width"), sample.width);
    QJsonArray children;
    for (qint64 rating : sample.childRatings) {
        // A fresh writer for each rating keeps every element an object of its own.
        ObjectWriter child;
        child.set(QStringLiteral("rating"), rating);
        children.append(child.object());
    }
    writer.set(QStringLiteral("children"), children);
    return encodeCompact(writer.object());
}

// Mirrors encodeSample key by key. Only caption and width use optional getters, so text without
// those two keys still decodes.
Result<Sample> decodeSample(const QByteArray &data) {
    return decodeObject<Sample>(data, [](const ObjectReader &reader) {
        Sample sample;
        sample.id = reader.uuid(QStringLiteral("id"));
        sample.name = reader.string(QStringLiteral("name"));
        sample.rating = reader.integer(QStringLiteral("rating"));
        sample.ratio = reader.number(QStringLiteral("ratio"));
        sample.starred = reader.boolean(QStringLiteral("starred"));
        sample.created = reader.date(QStringLiteral("created"), DateForm::Plain);
        sample.captured = reader.date(QStringLiteral("captured"), DateForm::Iso8601);
        sample.blob = reader.bytes(QStringLiteral("blob"));
        sample.page = reader.url(QStringLiteral("page"));
        sample.tags = reader.stringList(QStringLiteral("tags"));
        sample.related = reader.uuidList(QStringLiteral("related"));
        sample.caption = reader.optionalString(QStringLiteral("caption"));
        sample.width = reader.optionalInteger(QStringLiteral("width"));
        // objectList runs the callback with a reader for each element. That reader knows its
        // position, so a bad second child would be reported at children[1].rating.
        sample.childRatings =
            reader.objectList<qint64>(QStringLiteral("children"), [](const ObjectReader &child) {
                return child.integer(QStringLiteral("rating"));
            });
        return sample;
    });
}

} // namespace

TEST(Json, every_kind_of_value_survives_a_round_trip) {
    Sample sample;
    sample.id = Uuid::create();
    // The slash, quotes and backslash have to be escaped in the text, and the emoji takes two
    // UTF-16 units in a QString, so a mistake in either escaping or encoding changes the name.
    sample.name = QStringLiteral("Mood board / Ünïcödé \"quoted\" \\ 💾");
    // This is -(2^53 + 1). Going by way of a double would give -9007199254740992, one off, and the
    // comparison would notice.
    sample.rating = -9007199254740993; // beyond what a double holds exactly
    // Comes to 0.30000000000000004 rather than 0.3, so equality holds only if the text carries
    // enough digits, 17 here, to restore the same double.
    sample.ratio = 0.1 + 0.2;
    sample.starred = true;
    sample.created = utc(2024, 2, 29, 23, 59, 59, 987);
    sample.captured = utc(2025, 3, 1, 9, 15, 0);
    // The length must be given because the data starts with a zero byte, which would otherwise end
    // the string at once. Ten is three raw bytes plus the seven characters of " binary".
    sample.blob = QByteArray("\x00\xff\x10 binary", 10);
    sample.page = QUrl(QStringLiteral("https://example.com/a%20b?q=1&r=%C3%BC#frag"));
    // JSON text cannot tell a null QString from an empty one, but Qt compares the two as equal, so
    // the middle tag still matches after decoding.
    sample.tags = {QStringLiteral("a"), QString(), QStringLiteral("c/d")};
    sample.related = {Uuid::create(), Uuid::create()};
    sample.caption = QStringLiteral("note");
    sample.width = 1920;
    // Deliberately out of order, so that a list that came back sorted would not match.
    sample.childRatings = {1, 5, 0};

    const Result<Sample> decoded = decodeSample(encodeSample(sample));
    // Ends the test on an error, because the dereference below needs a value.
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, sample);
}

TEST(Json, absent_optionals_are_left_out_and_read_back_as_absent) {
    Sample sample;
    sample.id = Uuid::create();
    // A default QDateTime is invalid and names no moment. Both dates are required keys, so they
    // are set although the test is about the optionals.
    sample.created = utc(2001, 1, 1, 0, 0, 0);
    sample.captured = utc(2001, 1, 1, 0, 0, 0);
    sample.page = QUrl(QStringLiteral("file:///home/user/My%20Library/"));

    const QByteArray text = encodeSample(sample);
    // These checks search the whole text, so they hold only while no other key or value of this
    // sample contains "caption", "width" or "null".
    EXPECT_FALSE(text.contains("caption")) << text.constData();
    EXPECT_FALSE(text.contains("width")) << text.constData();
    EXPECT_FALSE(text.contains("null")) << text.constData();
    const Result<Sample> decoded = decodeSample(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, sample);
}

TEST(Json, ids_are_written_in_upper_case) {
    // Parsing takes the lower-case form, so the capitals expected below can only come from
    // writing. The id is written alone and inside a list to cover both ways out.
    const Uuid id = *Uuid::parse(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("ids"), QList<Uuid>{id});
    EXPECT_EQ(
        encodeCompact(writer.object()),
        QByteArray(
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","ids":["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"]})"));
}

// Drops the list it reads, since its callers want only the failure. Two rows of the table share
// it: one with an element that lacks the rating and one with an element that is no object.
void readAssetRatings(const ObjectReader &reader) {
    reader.objectList<qint64>(u"assets"_s,
                              [](const ObjectReader &asset) { return asset.integer(u"rating"_s); });
}

// One reading that has to fail. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct DecodeFailureCase {
    const char *name;
    const char *json;
    std::function<void(const ObjectReader &)> read;
    const char *message;
    // GoogleTest finds this friend through its argument type and shows the JSON when a case fails,
    // instead of the raw bytes of the struct.
    friend void PrintTo(const DecodeFailureCase &c, std::ostream *out) { *out << c.json; }
};

class JsonDecodeFailure : public ::testing::TestWithParam<DecodeFailureCase> {};

// A reading that wrongly succeeds yields "", which differs from every message in the table, so it
// is caught here too.
TEST_P(JsonDecodeFailure, names_the_key_path_and_the_reason) {
    const DecodeFailureCase &failure = GetParam();
    EXPECT_EQ(failureOf(failure.json, failure.read), QString::fromUtf8(failure.message));
}

// Nested keys are joined by dots and list positions count from zero: the fourth asset, {}, gives
// "assets[3].rating". An optional getter forgives a missing key but not a wrong type, as the
// caption 5 shows. 1e20 is a whole number yet lies beyond the qint64 limit of about 9.22e18. The
// offset 5 for {"a": is the end of its five bytes, where a value should follow; [] is valid JSON
// of the wrong kind, so its message has no offset. The closing lambda names each test after its
// row.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonDecodeFailure,
    ::testing::Values(
        DecodeFailureCase{"missing_key", R"({})", [](auto &r) { r.string(u"fileType"_s); },
                          "fileType: missing key"},
        DecodeFailureCase{"null_for_required", R"({"fileType":null})",
                          [](auto &r) { r.string(u"fileType"_s); }, "fileType: expected a string"},
        DecodeFailureCase{"number_for_string", R"({"fileType":3})", [](auto &r) { r.string(u"fileType"_s); },
                          "fileType: expected a string"},
        DecodeFailureCase{"fraction_for_integer", R"({"rating":7.5})",
                          [](auto &r) { r.integer(u"rating"_s); }, "rating: expected an integer"},
        DecodeFailureCase{"text_for_integer", R"({"rating":"7"})", [](auto &r) { r.integer(u"rating"_s); },
                          "rating: expected an integer"},
        DecodeFailureCase{"integer_out_of_range", R"({"rating":1e20})",
                          [](auto &r) { r.integer(u"rating"_s); }, "rating: expected an integer"},
        DecodeFailureCase{"boolean_for_number", R"({"ratio":true})", [](auto &r) { r.number(u"ratio"_s); },
                          "ratio: expected a number"},
        DecodeFailureCase{"zero_for_boolean", R"({"starred":0})", [](auto &r) { r.boolean(u"starred"_s); },
                          "starred: expected a Boolean"},
        DecodeFailureCase{"one_for_boolean", R"({"starred":1})", [](auto &r) { r.boolean(u"starred"_s); },
                          "starred: expected a Boolean"},
        DecodeFailureCase{"text_for_boolean", R"({"starred":"true"})",
                          [](auto &r) { r.boolean(u"starred"_s); }, "starred: expected a Boolean"},
        DecodeFailureCase{"malformed_uuid", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5"})",
                          [](auto &r) { r.uuid(u"id"_s); }, "id: expected a UUID"},
        DecodeFailureCase{"braced_uuid", R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"})",
                          [](auto &r) { r.uuid(u"id"_s); }, "id: expected a UUID"},
        DecodeFailureCase{"malformed_optional_uuid", R"({"id":"nope"})",
                          [](auto &r) { r.optionalUuid(u"id"_s); }, "id: expected a UUID"},
        DecodeFailureCase{"iso_date_with_fraction", R"({"capturedAt":"2025-03-01T09:15:00.123Z"})",
                          [](auto &r) { r.date(u"capturedAt"_s, DateForm::Iso8601); },
                          "capturedAt: expected an ISO 8601 date"},
        DecodeFailureCase{"number_for_iso_date", R"({"capturedAt":762513300})",
                          [](auto &r) { r.date(u"capturedAt"_s, DateForm::Iso8601); },
                          "capturedAt: expected an ISO 8601 date"},
        DecodeFailureCase{"text_for_plain_date", R"({"created":"2025-03-01T09:15:00Z"})",
                          [](auto &r) { r.date(u"created"_s, DateForm::Plain); },
                          "created: expected a date in seconds since 2001"},
        DecodeFailureCase{"plain_date_out_of_range", R"({"created":1e300})",
                          [](auto &r) { r.date(u"created"_s, DateForm::Plain); },
                          "created: expected a date in seconds since 2001"},
        DecodeFailureCase{"bad_base64", R"({"blob":"ab$c"})", [](auto &r) { r.bytes(u"blob"_s); },
                          "blob: expected Base64 data"},
        DecodeFailureCase{"relative_url", R"({"page":"/home/user"})", [](auto &r) { r.url(u"page"_s); },
                          "page: expected an absolute URL"},
        DecodeFailureCase{"wrong_type_for_optional", R"({"caption":5})",
                          [](auto &r) { r.optionalString(u"caption"_s); }, "caption: expected a string"},
        DecodeFailureCase{"object_for_array", R"({"assets":{}})", [](auto &r) { r.array(u"assets"_s); },
                          "assets: expected an array"},
        DecodeFailureCase{"array_for_object", R"({"clientMeta":[]})",
                          [](auto &r) { r.child(u"clientMeta"_s); }, "clientMeta: expected an object"},
        DecodeFailureCase{"nested_key", R"({"clientMeta":{"stitchIndex":"2"}})",
                          [](auto &r) { r.child(u"clientMeta"_s).integer(u"stitchIndex"_s); },
                          "clientMeta.stitchIndex: expected an integer"},
        DecodeFailureCase{"key_inside_list_element",
                          R"({"assets":[{"rating":1},{"rating":1},{"rating":1},{}]})", readAssetRatings,
                          "assets[3].rating: missing key"},
        DecodeFailureCase{"list_element_not_an_object", R"({"assets":[7]})", readAssetRatings,
                          "assets[0]: expected an object"},
        DecodeFailureCase{"string_list_element", R"({"tags":["a",2]})",
                          [](auto &r) { r.stringList(u"tags"_s); }, "tags[1]: expected a string"},
        DecodeFailureCase{"uuid_list_element", R"({"ids":["not-an-id"]})",
                          [](auto &r) { r.uuidList(u"ids"_s); }, "ids[0]: expected a UUID"},
        DecodeFailureCase{"not_json", R"({"a":)", [](auto &) {},
                          "Invalid JSON at offset 5: unterminated object"},
        DecodeFailureCase{"array_for_document", R"([])", [](auto &) {}, "Invalid JSON: expected an object"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Json, optional_getters_give_nothing_for_missing_or_null) {
    // To an optional getter a null means the same as no key, so both texts must give the same
    // answers. A required getter tells them apart, as the failure table shows.
    for (const char *text : {R"({})", R"({"k":null})"}) {
        const ObjectReader reader(objectFrom(text));
        const QString k = QStringLiteral("k");
        EXPECT_FALSE(reader.optionalString(k)) << text;
        EXPECT_FALSE(reader.optionalInteger(k)) << text;
        EXPECT_FALSE(reader.optionalNumber(k)) << text;
        EXPECT_FALSE(reader.optionalBoolean(k)) << text;
        EXPECT_FALSE(reader.optionalUuid(k)) << text;
        EXPECT_FALSE(reader.optionalDate(k, DateForm::Plain)) << text;
        EXPECT_FALSE(reader.optionalDate(k, DateForm::Iso8601)) << text;
        EXPECT_FALSE(reader.optionalBytes(k)) << text;
        EXPECT_FALSE(reader.optionalUrl(k)) << text;
        EXPECT_FALSE(reader.optionalChild(k)) << text;
        EXPECT_TRUE(reader.isNullOrMissing(k)) << text;
    }
}

TEST(Json, integers_accept_whole_numbers_written_with_a_fraction_part) {
    // The value decides, not the notation: 7.0 and -3e2 are whole and accepted, while the table
    // above refuses 7.5.
    const ObjectReader reader(objectFrom(R"({"a":7.0,"b":-3e2,"c":9223372036854775807,"d":0})"));
    EXPECT_EQ(reader.integer(QStringLiteral("a")), 7);
    EXPECT_EQ(reader.integer(QStringLiteral("b")), -300);
    // As a double this would round up to 2^63, one more than a qint64 holds, so it has to be read
    // from its digits as an integer.
    EXPECT_EQ(reader.integer(QStringLiteral("c")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reader.integer(QStringLiteral("d")), 0);
}

// --- Dates

class PlainDateRoundTrip : public ::testing::TestWithParam<QDateTime> {};

// Goes through JSON text rather than just the two conversion functions, so the formatting of the
// number is tested as well. A fraction such as .123 has no exact binary form and must still come
// back to the same millisecond.
TEST_P(PlainDateRoundTrip, keeps_every_millisecond_through_json_text) {
    ObjectWriter writer;
    writer.set(QStringLiteral("date"), GetParam(), DateForm::Plain);
    const QByteArray text = encodeCompact(writer.object());
    const QDateTime decoded =
        ObjectReader(objectFrom(text.constData())).date(QStringLiteral("date"), DateForm::Plain);
    // Compares moments, since the zone is not kept: 12:00:00.456 at two hours ahead of UTC reads
    // back as 10:00:00.456 UTC.
    EXPECT_EQ(decoded.toMSecsSinceEpoch(), GetParam().toMSecsSinceEpoch()) << text.constData();
    // Needs its own check, because equal moments say nothing about the time spec.
    EXPECT_EQ(decoded.timeSpec(), Qt::UTC);
}

// Covers both sides of the zero point: the last millisecond of 2000 is -0.001, and the one from
// 1970 is -978307199.999. The time in 2038 is the first second beyond a signed 32-bit Unix time,
// and the one in 2999 leaves fewer bits of the double for its milliseconds.
INSTANTIATE_TEST_SUITE_P(Times, PlainDateRoundTrip,
                         ::testing::Values(utc(2001, 1, 1, 0, 0, 0), utc(2025, 3, 1, 9, 15, 0, 123),
                                           utc(2000, 12, 31, 23, 59, 59, 999), utc(1970, 1, 1, 0, 0, 0, 1),
                                           utc(2038, 1, 19, 3, 14, 8, 7), utc(2999, 12, 31, 23, 59, 59, 999),
                                           QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0, 456),
                                                     QTimeZone(7200))));

TEST(Json, plain_dates_count_seconds_from_the_start_of_2001) {
    // Exact comparison of doubles works here because 0, 1.5 and -1 all have exact binary forms.
    EXPECT_EQ(toPlainDate(utc(2001, 1, 1, 0, 0, 0)), 0.0);
    EXPECT_EQ(toPlainDate(utc(2001, 1, 1, 0, 0, 1, 500)), 1.5);
    EXPECT_EQ(toPlainDate(utc(2000, 12, 31, 23, 59, 59)), -1.0);
    // 86400 seconds make one day and .25 is 250 ms, hence 2 January. Times before 2001 are
    // negative, as the line above shows.
    EXPECT_EQ(fromPlainDate(86400.25), utc(2001, 1, 2, 0, 0, 0, 250));
    EXPECT_EQ(fromPlainDate(762513300), utc(2025, 3, 1, 9, 15, 0));
}

TEST(Json, iso_dates_are_written_in_utc_with_whole_seconds_and_z) {
    EXPECT_EQ(toIsoDate(utc(2025, 3, 1, 9, 15, 0)), QStringLiteral("2025-03-01T09:15:00Z"));
    // An offset of 3600 seconds is one hour, so 10:15:07 here has to be written as 09:15:07Z.
    const QDateTime berlin(QDate(2025, 3, 1), QTime(10, 15, 7), QTimeZone(3600));
    EXPECT_EQ(toIsoDate(berlin), QStringLiteral("2025-03-01T09:15:07Z"));
    // A fraction is cut off, never rounded into the next second.
    EXPECT_EQ(toIsoDate(utc(2025, 12, 31, 23, 59, 59, 999)), QStringLiteral("2025-12-31T23:59:59Z"));
}

TEST(Json, iso_dates_round_trip_to_the_second) {
    // The times are whole seconds, since the text has no room for a fraction and the result could
    // not equal the input otherwise.
    for (const QDateTime &time :
         {utc(2025, 3, 1, 9, 15, 0), utc(1999, 12, 31, 23, 59, 59), utc(2001, 1, 1, 0, 0, 0)}) {
        ObjectWriter writer;
        writer.set(QStringLiteral("date"), time, DateForm::Iso8601);
        const QByteArray text = encodeCompact(writer.object());
        EXPECT_EQ(ObjectReader(objectFrom(text.constData())).date(QStringLiteral("date"), DateForm::Iso8601),
                  time);
    }
}

struct IsoText {
    const char *text;
    QDateTime expected; // invalid: refused
    // The quotes make an empty text, a leading space or a trailing newline visible in the output.
    friend void PrintTo(const IsoText &c, std::ostream *out) { *out << '"' << c.text << '"'; }
};

class IsoDateReading : public ::testing::TestWithParam<IsoText> {};

TEST_P(IsoDateReading, accepts_internet_date_times_only) {
    const std::optional<QDateTime> read = fromIsoDate(QString::fromUtf8(GetParam().text));
    // Rows with {} hold a default QDateTime, which is invalid, and so expect a refusal. The early
    // return keeps the checks below from dereferencing an empty optional.
    if (!GetParam().expected.isValid()) {
        EXPECT_FALSE(read.has_value()) << GetParam().text;
        return;
    }
    ASSERT_TRUE(read.has_value()) << GetParam().text;
    EXPECT_EQ(*read, GetParam().expected) << GetParam().text;
    // Text with an offset must be converted to UTC, not merely name the same moment.
    EXPECT_EQ(read->timeSpec(), Qt::UTC);
}

// Offsets are subtracted: 03:45 at -05:30 is 09:15 UTC, and 00:30 at +01:00 falls on the day
// before, 28 February at 23:30. The refused rows each break one detail: a fraction, no offset or
// seconds, a space or small letters, an offset without a colon or out of range, a date or time
// that does not exist, or characters around the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsoDateReading,
    ::testing::Values(IsoText{"2025-03-01T09:15:00Z", utc(2025, 3, 1, 9, 15, 0)},
                      IsoText{"2025-03-01T10:15:00+01:00", utc(2025, 3, 1, 9, 15, 0)},
                      IsoText{"2025-03-01T03:45:00-05:30", utc(2025, 3, 1, 9, 15, 0)},
                      IsoText{"2025-03-01T00:30:00+01:00", utc(2025, 2, 28, 23, 30, 0)},
                      IsoText{"2025-03-01T09:15:00-00:00", utc(2025, 3, 1, 9, 15, 0)},
                      IsoText{"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)}, IsoText{"", {}},
                      IsoText{"2025-03-01T09:15:00.123Z", {}}, IsoText{"2025-03-01T09:15:00", {}},
                      IsoText{"2025-03-01T09:15Z", {}}, IsoText{"2025-03-01", {}},
                      IsoText{"2025-03-01 09:15:00Z", {}}, IsoText{"2025-03-01t09:15:00z", {}},
                      IsoText{"2025-03-01T09:15:00+0100", {}}, IsoText{"2025-03-01T09:15:00+01", {}},
                      IsoText{"2025-03-01T09:15:00+24:00", {}}, IsoText{"2025-02-30T09:15:00Z", {}},
                      IsoText{"2025-03-01T24:00:00Z", {}}, IsoText{"2025-03-01T23:59:60Z", {}},
                      IsoText{" 2025-03-01T09:15:00Z", {}}, IsoText{"2025-03-01T09:15:00Z\n", {}},
                      IsoText{"20250301T091500Z", {}}, IsoText{"+2025-03-01T09:15:00Z", {}}));

// --- Text

TEST(Json, compact_text_escapes_every_slash) {
    ObjectWriter writer;
    writer.set(QStringLiteral("path"), QStringLiteral("/Users/a b/Library"));
    writer.set(QStringLiteral("url"), QUrl(QStringLiteral("file:///tmp/x")));
    // Two characters, a backslash and a slash. Each gets its own escape, which makes the four
    // characters \\\/ in the text.
    writer.set(QStringLiteral("mixed"), QStringLiteral("\\/"));
    writer.set(QStringLiteral("n"), 2);
    const QByteArray text = encodeCompact(writer.object());
    // QJsonObject keeps its keys sorted, so "mixed" comes first although it was set third.
    EXPECT_EQ(
        text,
        QByteArray(R"({"mixed":"\\\/","n":2,"path":"\/Users\/a b\/Library","url":"file:\/\/\/tmp\/x"})"));

    // The escaped slash is ordinary JSON, so parsing gives back the plain strings.
    const ObjectReader reader(objectFrom(text.constData()));
    EXPECT_EQ(reader.string(QStringLiteral("path")), QStringLiteral("/Users/a b/Library"));
    EXPECT_EQ(reader.string(QStringLiteral("mixed")), QStringLiteral("\\/"));
    EXPECT_EQ(reader.url(QStringLiteral("url")), QUrl(QStringLiteral("file:///tmp/x")));
}

TEST(Json, compact_text_of_single_values_and_arrays) {
    // A lone value or an array can be encoded too, and the slash is escaped there as well.
    EXPECT_EQ(encodeCompact(QJsonValue(QStringLiteral("a/b"))), QByteArray(R"("a\/b")"));
    EXPECT_EQ(encodeCompact(QJsonValue(42)), QByteArray("42"));
    EXPECT_EQ(encodeCompact(QJsonArray{1, QStringLiteral("/"), true}), QByteArray(R"([1,"\/",true])"));
}

TEST(Json, pretty_text_is_indented_with_every_objects_keys_sorted) {
    ObjectWriter payload;
    // Keys go in out of order at every level, here and in processedIDs, so the sorting is tested
    // in nested objects too.
    payload.set(QStringLiteral("version"), 1);
    payload.set(QStringLiteral("captureType"), QStringLiteral("image"));
    ObjectWriter state;
    state.set(QStringLiteral("processedIDs"),
              QJsonObject{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}});
    state.set(QStringLiteral("pending"), QJsonArray{payload.object()});
    // An empty array still takes two lines, with the closing bracket on its own line.
    state.set(QStringLiteral("failed"), QJsonArray{});

    // Each level adds four spaces and the text ends with a newline. The comparison is byte for
    // byte, so a change to either shows here.
    const QByteArray expected = "{\n"
                                "    \"failed\": [\n"
                                "    ],\n"
                                "    \"pending\": [\n"
                                "        {\n"
                                "            \"captureType\": \"image\",\n"
                                "            \"version\": 1\n"
                                "        }\n"
                                "    ],\n"
                                "    \"processedIDs\": {\n"
                                "        \"a\": 1,\n"
                                "        \"b\": 2\n"
                                "    }\n"
                                "}\n";
    EXPECT_EQ(encodePrettySorted(state.object()), expected);
    EXPECT_EQ(*parseObject(encodePrettySorted(state.object())), state.object());
}

TEST(Json, parse_array_reads_arrays_and_refuses_objects) {
    const Result<QJsonArray> array = parseArray(QByteArray(R"([{"a":1},2])"));
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->size(), 2);
    const Result<QJsonArray> object = parseArray(QByteArray(R"({"a":1})"));
    // The error is read only once the result is known to have failed. Empty input, checked last,
    // is refused as well and not taken for an empty array.
    ASSERT_FALSE(object.ok());
    EXPECT_EQ(object.error(), QStringLiteral("Invalid JSON: expected an array"));
    EXPECT_FALSE(parseArray(QByteArray()).ok());
}

TEST(Json, fail_reports_a_custom_reason_at_the_key_path) {
    const QString message = failureOf(R"({"meta":{"captureType":"gif"}})", [](const ObjectReader &reader) {
        // The child reader remembers the key it came from, so fail needs just the last key and the
        // message still says meta.captureType.
        const ObjectReader meta = reader.child(QStringLiteral("meta"));
        meta.fail(QStringLiteral("captureType"), QStringLiteral("unknown value \"gif\""));
    });
    EXPECT_EQ(message, QStringLiteral("meta.captureType: unknown value \"gif\""));
}
