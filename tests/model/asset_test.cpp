/*
 * Checks how Asset behaves as a value: the texts it derives from its fields, its JSON form, and
 * its equality and hash. Many tests take the full sample asset, change one thing, and compare the
 * outcome with a fresh sample, which works only because each call yields an equal asset. Decoding
 * is tested both on objects spoiled in memory and on a round trip through JSON text. A new field
 * in Asset touches several places here: the key count, the list of optional keys if it may be
 * absent, and the table of single-field changes.
 */
#include "model/asset.h"
#include "support/jsondecode.h"
#include "support/sampleasset.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tarvel;

namespace {

// Dereferences the parse result unchecked, so the text must be a well-formed id.
Uuid fixedId(const char *text) {
    return *Uuid::parse(QString::fromLatin1(text));
}

// Names UTC explicitly, so that the tests do not depend on the time zone of the machine.
QDateTime utc(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
}

// Tests lean on what the sample holds: every optional is present, its first two tag ids differ,
// and each value in the table of field changes differs from the sample's own. Changing the sample
// can therefore break tests that look unrelated.
Asset fullAsset() {
    return test::sampleAsset();
}

// Only what every asset holds; the fifteen optionals are absent.
Asset minimalAsset() {
    // Fields not set here keep their defaults. They are still written to JSON, because only
    // optionals may be left out.
    Asset asset;
    asset.id = fixedId("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    asset.name = QStringLiteral("Logo");
    asset.filePath = QStringLiteral("2025/03/Logo.png");
    asset.dateAdded = utc(1'740'000'000'000);
    asset.dateModified = asset.dateAdded;
    return asset;
}

// Through the JSON text, as a file or a payload carries it.
Result<Asset> roundTrip(const Asset &asset) {
    // Writing and parsing real text also covers what an in-memory object would hide, such as how
    // numbers are printed and read back.
    const Result<QJsonObject> parsed = json::parseObject(json::encodeCompact(asset.toJson()));
    if (!parsed)
        return Error{parsed.error()};
    return test::decodeJson<Asset>(*parsed);
}

// The length of this list is used in a count below, so an optional field added to Asset needs its
// key here too.
const QStringList optionalKeys{"duration",         "embedding",        "aiPlatform",    "aiSurface",
                               "aiScreenType",     "aiContentSubtype", "aiColorScheme", "aiNavPattern",
                               "aiCaption",        "aiConfidence",     "aiModelId",     "aiProcessedAt",
                               "aiProcessingTime", "sourceURL",        "sourceTitle"};

} // namespace

// --- duration text

struct DurationCase {
    std::optional<double> duration;
    // Empty means that no text at all is expected, which is different from an empty text.
    std::optional<QString> expected;
};

class AssetDurationText : public ::testing::TestWithParam<DurationCase> {};

// Fractions are cut off, not rounded: 75.9 becomes 75 whole seconds, or 1:15, and 59.99 stays at
// 0:59. Comparing optionals checks both the text and whether there is one.
TEST_P(AssetDurationText, shows_whole_minutes_and_seconds) {
    Asset asset;
    asset.duration = GetParam().duration;
    EXPECT_EQ(asset.formattedDuration(), GetParam().expected);
}

// Minutes never roll over into hours, so 3600 s reads 60:00, while seconds are padded to two
// digits. 2^62 is 4611686018427387904, which is 76861433640456465 minutes and 4 seconds. 2^63 is
// one more than a signed 64-bit integer can hold, so from there on the result is empty, as it is
// for infinities and NaN.
INSTANTIATE_TEST_SUITE_P(
    Durations, AssetDurationText,
    ::testing::Values(DurationCase{75.9, QStringLiteral("1:15")}, DurationCase{59.99, QStringLiteral("0:59")},
                      DurationCase{0.0, QStringLiteral("0:00")},
                      DurationCase{3600.0, QStringLiteral("60:00")},
                      DurationCase{605.0, QStringLiteral("10:05")}, DurationCase{std::nullopt, std::nullopt},
                      // the largest whole seconds that fit 64 bits still give a text
                      DurationCase{0x1p62, QStringLiteral("76861433640456465:04")},
                      // no text, and no undefined conversion, for what does not fit
                      DurationCase{0x1p63, std::nullopt}, DurationCase{1e300, std::nullopt},
                      DurationCase{std::numeric_limits<double>::infinity(), std::nullopt},
                      DurationCase{-std::numeric_limits<double>::infinity(), std::nullopt},
                      DurationCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt}));

// --- name without extension

struct NameCase {
    const char *name;
    const char *filePath;
    const char *expected;
};

class AssetNameWithoutExtension : public ::testing::TestWithParam<NameCase> {};

// The extension comes from filePath, and the name loses it only if it ends in exactly that. A
// user's own dotted name therefore stays whole.
TEST_P(AssetNameWithoutExtension, drops_only_the_file_paths_own_extension) {
    Asset asset;
    asset.name = QString::fromUtf8(GetParam().name);
    asset.filePath = QString::fromUtf8(GetParam().filePath);
    EXPECT_EQ(asset.nameWithoutExtension(), QString::fromUtf8(GetParam().expected));
}

// The match is case-sensitive, so Logo.PNG keeps its ending beside a path in .png. Only the last
// part counts: archive.tar.gz loses .gz and keeps .tar. A name that is nothing but the extension
// becomes empty, and a path without an extension leaves Logo.png as it is.
INSTANTIATE_TEST_SUITE_P(
    Names, AssetNameWithoutExtension,
    ::testing::Values(NameCase{"Logo.png", "2025/03/Logo.png", "Logo"},
                      NameCase{"Logo", "2025/03/Logo.png", "Logo"},
                      NameCase{"Logo.PNG", "2025/03/Logo.png", "Logo.PNG"},
                      NameCase{"Logo.png", "2025/03/Logo", "Logo.png"},
                      NameCase{".png", "2025/03/Logo.png", ""},
                      NameCase{"archive.tar.gz", "2025/03/archive.tar.gz", "archive.tar"},
                      NameCase{"Logo.png", "2025/03/Logo.jpg", "Logo.png"},
                      // a dot in a folder name is no extension of the file
                      NameCase{"Logo.v2", "2025.03/Logo", "Logo.v2"}, NameCase{"", "2025/03/Logo.png", ""}));

// --- JSON form

TEST(AssetJson, full_asset_survives_encoding_and_decoding) {
    const Asset asset = fullAsset();
    const Result<Asset> decoded = roundTrip(asset);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, asset);
    // Pins the instant itself, down to its 123 milliseconds, instead of relying on Asset's own
    // equality alone.
    EXPECT_EQ(decoded->aiProcessedAt->toMSecsSinceEpoch(), 1'741'000'000'123);
}

TEST(AssetJson, writes_every_field_under_its_own_name) {
    const QJsonObject object = fullAsset().toJson();
    // 24 keys that are always written plus the 15 optional ones. The exact count also catches a
    // key that was added without a check here.
    EXPECT_EQ(object.size(), 39);
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(object.value("fileType").toString(), QStringLiteral("video"));
    EXPECT_EQ(object.value("tagIDs").toArray().at(0).toString(),
              QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    EXPECT_EQ(object.value("embedding").toString(), QStringLiteral("AACAPwAAAMA="));
    EXPECT_EQ(object.value("sourceURL").toString(), QStringLiteral("https://example.com/shop?page=2"));
    // seconds since 2001-01-01 00:00:00 UTC (978307200 s after the Unix epoch)
    EXPECT_DOUBLE_EQ(object.value("dateAdded").toDouble(), 1'740'000'000.001 - 978'307'200.0);
    // Scored tags are objects inside the list, and their confidence is written as a word, not as a
    // number.
    const QJsonObject scored = object.value("uiElementTags").toArray().at(0).toObject();
    EXPECT_EQ(scored.value("confidence").toString(), QStringLiteral("high"));
}

TEST(AssetJson, absent_optionals_are_left_out_not_written_as_null) {
    const QJsonObject object = minimalAsset().toJson();
    // 39 less 15 leaves 24 keys. The count would notice a wrong total, and the loop then tells
    // which key should not be there.
    EXPECT_EQ(object.size(), 39 - optionalKeys.size());
    for (const QString &key : optionalKeys)
        EXPECT_FALSE(object.contains(key)) << key.toStdString();

    // The way back matters as well: a missing key must decode to an absent optional, not to an
    // empty or zero value.
    const Result<Asset> decoded = roundTrip(minimalAsset());
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, minimalAsset());
}

TEST(AssetJson, missing_or_null_optionals_decode_as_absent) {
    QJsonObject object = fullAsset().toJson();
    object.remove("duration");
    object.remove("embedding");
    // A null stands for absence just as a removed key does, so both ways are tried on the same
    // object.
    object.insert("sourceURL", QJsonValue::Null);
    const Result<Asset> decoded = test::decodeJson<Asset>(object);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_FALSE(decoded->duration.has_value());
    EXPECT_FALSE(decoded->embedding.has_value());
    EXPECT_FALSE(decoded->sourceURL.has_value());
    // An optional that was left alone must still arrive, which rules out a decoder that drops them
    // all.
    EXPECT_EQ(decoded->aiCaption, fullAsset().aiCaption);
}

// Extra keys must neither fail the decoding nor alter the result. The second one differs from a
// real key only in its capital letter and must not be taken for it.
TEST(AssetJson, ignores_keys_it_does_not_know) {
    QJsonObject object = fullAsset().toJson();
    object.insert("thumbnailVersion", 3);
    object.insert("Rating", "ignored as well: keys match case included");
    const Result<Asset> decoded = test::decodeJson<Asset>(object);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, fullAsset());
}

// One way to break a valid JSON object, together with the place the error has to name.
struct DecodeFailure {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and spaces.
    const char *what;
    std::function<void(QJsonObject &)> spoil;
    // The path to the bad value: a list element carries its index, as in folderIDs[0], and a
    // member of it follows after a dot.
    const char *namedKey;
};

class AssetJsonRejects : public ::testing::TestWithParam<DecodeFailure> {};

// Each case spoils one thing in an otherwise valid object, so the error can only come from that.
// Just the start of the message is compared, which leaves the rest of its wording free.
TEST_P(AssetJsonRejects, the_whole_asset_and_names_the_key) {
    QJsonObject object = fullAsset().toJson();
    GetParam().spoil(object);
    const Result<Asset> decoded = test::decodeJson<Asset>(object);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().startsWith(QString::fromLatin1(GetParam().namedKey)))
        << decoded.error().toStdString();
}

// Nothing is converted to make it fit: 7.5 is not cut to 7, the text "7" is not read as a number,
// and 1 is not taken for true. An optional of the wrong type is an error as well, not an absent
// value. One bad element is enough to reject the whole asset.
INSTANTIATE_TEST_SUITE_P(
    Failures, AssetJsonRejects,
    ::testing::Values(
        DecodeFailure{"missing rating", [](QJsonObject &o) { o.remove("rating"); }, "rating"},
        DecodeFailure{"null name", [](QJsonObject &o) { o.insert("name", QJsonValue::Null); }, "name"},
        DecodeFailure{"capitalised file type", [](QJsonObject &o) { o.insert("fileType", "Image"); },
                      "fileType"},
        DecodeFailure{"unknown file type", [](QJsonObject &o) { o.insert("fileType", "audio"); }, "fileType"},
        DecodeFailure{"fractional rating", [](QJsonObject &o) { o.insert("rating", 7.5); }, "rating"},
        DecodeFailure{"rating as text", [](QJsonObject &o) { o.insert("rating", "7"); }, "rating"},
        DecodeFailure{"flag as number", [](QJsonObject &o) { o.insert("isFavorite", 1); }, "isFavorite"},
        DecodeFailure{"malformed id", [](QJsonObject &o) { o.insert("id", "E621E1F8"); }, "id"},
        DecodeFailure{"ids not a list", [](QJsonObject &o) { o.insert("tagIDs", "A"); }, "tagIDs"},
        DecodeFailure{"malformed id in a list",
                      [](QJsonObject &o) { o.insert("folderIDs", QJsonArray{"nope"}); }, "folderIDs[0]"},
        DecodeFailure{"optional of the wrong type", [](QJsonObject &o) { o.insert("duration", "75"); },
                      "duration"},
        DecodeFailure{"date as text", [](QJsonObject &o) { o.insert("dateAdded", "2025-03-01T12:00:00Z"); },
                      "dateAdded"},
        DecodeFailure{"scored tag without confidence",
                      [](QJsonObject &o) {
                          // The element is an object with a tag and a score, so the decoder gets
                          // inside it and must name the missing member, not just the element.
                          o.insert("highLevelTags", QJsonArray{QJsonObject{{"tag", "x"}, {"score", 0.5}}});
                      },
                      "highLevelTags[0].confidence"},
        DecodeFailure{"scored tag that is not an object",
                      [](QJsonObject &o) { o.insert("uiElementTags", QJsonArray{"button"}); },
                      "uiElementTags[0]"}),
    [](const ::testing::TestParamInfo<DecodeFailure> &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// --- equality and hashing

TEST(AssetEquality, copies_are_equal_and_hash_alike) {
    const Asset asset = fullAsset();
    const Asset copy = asset;
    EXPECT_EQ(copy, asset);
    EXPECT_EQ(qHash(copy), qHash(asset));
    // Equal assets must hash alike under a given seed as well, since QHash and QSet pass one in.
    EXPECT_EQ(qHash(copy, 42), qHash(asset, 42));
    // The set drops the copy only if hash and equality agree on it.
    EXPECT_EQ((QSet<Asset>{asset, copy}).size(), 1);
}

// The id is the same on both sides, which shows that equality looks at the contents and not at the
// id alone.
TEST(AssetEquality, notes_alone_make_assets_unequal) {
    Asset edited = fullAsset();
    edited.notes += QLatin1Char('!');
    EXPECT_NE(edited, fullAsset());
}

TEST(AssetEquality, tag_order_counts) {
    Asset reordered = fullAsset();
    // Has an effect only because the sample's first two tag ids differ.
    std::swap(reordered.tagIDs[0], reordered.tagIDs[1]);
    EXPECT_NE(reordered, fullAsset());
    EXPECT_NE(qHash(reordered), qHash(fullAsset()));
}

TEST(AssetEquality, dates_compare_as_instants) {
    Asset elsewhere = fullAsset();
    // The same moment written with an offset of one hour: the clock reading changes, the instant
    // does not. As the assets stay equal, their hashes must match too, or a set could hold both.
    elsewhere.dateAdded = elsewhere.dateAdded.toOffsetFromUtc(3600);
    EXPECT_EQ(elsewhere, fullAsset());
    EXPECT_EQ(qHash(elsewhere), qHash(fullAsset()));
}

// One change per field. Each must make the asset unequal and, barring a freak collision, change its
// hash: a field left out of the hash would show up here.
class AssetFieldChange
    : public ::testing::TestWithParam<std::pair<const char *, std::function<void(Asset &)>>> {};

TEST_P(AssetFieldChange, makes_the_asset_unequal_and_changes_its_hash) {
    Asset changed = fullAsset();
    GetParam().second(changed);
    EXPECT_NE(changed, fullAsset());
    EXPECT_NE(qHash(changed), qHash(fullAsset()));
}

using Change = std::pair<const char *, std::function<void(Asset &)>>;

// Holds one entry for each of the 39 fields that the JSON form writes. Nothing ties the table to
// Asset, so a new field has to be added by hand. Small changes are deliberate in places: one more
// byte in the embedding or one millisecond in a date must already count. The field names serve as
// test names unchanged, being valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    EveryField, AssetFieldChange,
    ::testing::Values(
        Change{"id", [](Asset &a) { a.id = Uuid::create(); }}, Change{"name", [](Asset &a) { a.name = "Other"; }},
        Change{"fileType", [](Asset &a) { a.fileType = FileType::gif; }},
        Change{"filePath", [](Asset &a) { a.filePath = "2025/04/x.mov"; }},
        Change{"fileHash", [](Asset &a) { a.fileHash.clear(); }},
        Change{"fileSize", [](Asset &a) { a.fileSize += 1; }}, Change{"width", [](Asset &a) { a.width += 1; }},
        Change{"height", [](Asset &a) { a.height += 1; }},
        Change{"duration", [](Asset &a) { a.duration.reset(); }},
        Change{"folderIDs", [](Asset &a) { a.folderIDs.clear(); }},
        Change{"tagIDs", [](Asset &a) { a.tagIDs.removeLast(); }},
        Change{"isFavorite", [](Asset &a) { a.isFavorite = false; }},
        Change{"isInTrash", [](Asset &a) { a.isInTrash = false; }},
        Change{"notes", [](Asset &a) { a.notes.clear(); }}, Change{"rating", [](Asset &a) { a.rating = 0; }},
        Change{"colorPalette", [](Asset &a) { a.colorPalette.removeFirst(); }},
        Change{"aiLabels", [](Asset &a) { a.aiLabels.clear(); }},
        Change{"ocrText", [](Asset &a) { a.ocrText.clear(); }},
        Change{"embedding", [](Asset &a) { a.embedding->append('\0'); }},
        Change{"aiPlatform", [](Asset &a) { a.aiPlatform.reset(); }},
        Change{"aiSurface", [](Asset &a) { a.aiSurface = QString(); }},
        Change{"aiScreenType", [](Asset &a) { a.aiScreenType.reset(); }},
        Change{"aiContentSubtype", [](Asset &a) { a.aiContentSubtype.reset(); }},
        Change{"aiColorScheme", [](Asset &a) { a.aiColorScheme = "light"; }},
        Change{"aiNavPattern", [](Asset &a) { a.aiNavPattern.reset(); }},
        Change{"aiComponentsCore", [](Asset &a) { a.aiComponentsCore.append("toggle"); }},
        Change{"aiComponentsFree", [](Asset &a) { a.aiComponentsFree.clear(); }},
        Change{"aiCaption", [](Asset &a) { a.aiCaption.reset(); }},
        Change{"aiConfidence", [](Asset &a) { a.aiConfidence = "low"; }},
        Change{"aiModelId", [](Asset &a) { a.aiModelId.reset(); }},
        Change{"aiProcessedAt", [](Asset &a) { a.aiProcessedAt = a.aiProcessedAt->addMSecs(1); }},
        Change{"aiProcessingTime", [](Asset &a) { a.aiProcessingTime = 2.25; }},
        Change{"aiSummary", [](Asset &a) { a.aiSummary.clear(); }},
        Change{"uiElementTags", [](Asset &a) { a.uiElementTags[0].confidence = TagConfidence::low; }},
        Change{"highLevelTags", [](Asset &a) { a.highLevelTags.removeFirst(); }},
        Change{"sourceURL", [](Asset &a) { a.sourceURL = QUrl("https://example.com/shop?page=3"); }},
        Change{"sourceTitle", [](Asset &a) { a.sourceTitle.reset(); }},
        Change{"dateAdded", [](Asset &a) { a.dateAdded = a.dateAdded.addSecs(-1); }},
        Change{"dateModified", [](Asset &a) { a.dateModified = a.dateModified.addMSecs(1); }}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.first); });

// Both assets hold button and then card, split as [button][card] in one and [button, card][] in
// the other. A hash that merely ran through the strings in order would see no difference, so the
// border between the lists has to enter it as well.
TEST(AssetEquality, a_field_moved_to_the_next_list_changes_the_hash) {
    Asset a = fullAsset();
    a.aiComponentsCore = {QStringLiteral("button")};
    a.aiComponentsFree = {QStringLiteral("card")};
    Asset b = a;
    b.aiComponentsCore = {QStringLiteral("button"), QStringLiteral("card")};
    b.aiComponentsFree = {};
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}
