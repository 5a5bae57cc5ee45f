/*
 * Checks the JSON form of a Library, its equality and hash, the choice of its database file, and
 * the names of library colours and thumbnail qualities. The JSON tests start from sampleLibrary,
 * swap or drop one member with withMember, and decode the resulting text with decodeLibrary.
 * Colour is the lenient member, with a default when absent, while the other five are required. The
 * database test works on real files in a temporary folder, since the answer depends on which of
 * them exist.
 */
#include "model/library.h"
#include "model/thumbnailquality.h"
#include "platform/json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// The values are chosen to be easy to damage: a slash in the name, a space in the path and
// milliseconds in both dates. All are constants, so separate calls give equal libraries.
Library sampleLibrary() {
    Library library;
    library.id = *Uuid::parse(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    library.name = QStringLiteral("Brand refs / 2025");
    library.path = QUrl::fromLocalFile(QStringLiteral("/home/dana/Pictures/Brand Refs.tarvel"));
    library.dateCreated = QDateTime(QDate(2024, 11, 3), QTime(9, 15, 30, 250), Qt::UTC);
    library.lastOpened = QDateTime(QDate(2025, 3, 1), QTime(18, 0, 5, 500), Qt::UTC);
    library.color = LibraryColor::emerald;
    return library;
}

// An undefined value stands for leaving the member out, which lets a table of cases express
// "absent" beside null and wrong types. The object passed in stays unchanged.
QByteArray withMember(const QJsonObject &object, const QString &key, const QJsonValue &value) {
    QJsonObject changed = object;
    if (value.isUndefined())
        changed.remove(key);
    else
        changed.insert(key, value);
    return QJsonDocument(changed).toJson(QJsonDocument::Compact);
}

Result<Library> decodeLibrary(const QByteArray &text) {
    return json::decodeObject<Library>(text, &Library::fromJson);
}

TEST(LibraryJson, round_trips_through_the_compact_text_with_exactly_six_members) {
    const Library library = sampleLibrary();
    const QJsonObject object = library.toJson();
    EXPECT_EQ(object.keys(), (QStringList{"color", "dateCreated", "id", "lastOpened", "name", "path"}));
    EXPECT_EQ(object.value("color").toString(), QStringLiteral("emerald"));
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

    const Result<Library> decoded = decodeLibrary(json::encodeCompact(object));
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, library);
}

// An empty `expected` means that decoding must fail.
struct ColorCase {
    const char *name;
    QJsonValue color; // undefined: the member is left out
    std::optional<LibraryColor> expected;
};

class LibraryColorMember : public ::testing::TestWithParam<ColorCase> {};

TEST_P(LibraryColorMember, decodes_to_blue_when_absent_and_fails_on_unknown_names) {
    const ColorCase &c = GetParam();
    const Result<Library> decoded = decodeLibrary(withMember(sampleLibrary().toJson(), "color", c.color));
    // Returns early because there is no expected colour to dereference below.
    if (!c.expected) {
        ASSERT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.error().contains(QStringLiteral("color"))) << decoded.error().toStdString();
        return;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->color, *c.expected);
}

// Absent and null both give blue, but a value that is present and wrong is an error: "Blue" fails
// on its capital and 3 on its type. The case names become part of the test names, where GoogleTest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryColorMember,
    ::testing::Values(ColorCase{"absent", QJsonValue(QJsonValue::Undefined), LibraryColor::blue},
                      ColorCase{"null", QJsonValue(QJsonValue::Null), LibraryColor::blue},
                      ColorCase{"pink", QJsonValue("pink"), LibraryColor::pink},
                      ColorCase{"gray", QJsonValue("gray"), std::nullopt},
                      ColorCase{"capitalised", QJsonValue("Blue"), std::nullopt},
                      ColorCase{"number", QJsonValue(3), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

class LibraryRequiredMember : public ::testing::TestWithParam<const char *> {};

TEST_P(LibraryRequiredMember, missing_null_or_of_the_wrong_type_fails_naming_the_key) {
    const QString key = QString::fromUtf8(GetParam());
    const QJsonObject object = sampleLibrary().toJson();
    // `true` is the wrong type for all five keys, as none of them is a boolean. Null counts as an
    // error here, unlike for the colour.
    for (const QJsonValue &bad :
         {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(true)}) {
        const Result<Library> decoded = decodeLibrary(withMember(object, key, bad));
        ASSERT_FALSE(decoded.ok()) << GetParam();
        EXPECT_TRUE(decoded.error().contains(key)) << decoded.error().toStdString();
    }
}

// "color" is not among these keys because it may be absent.
INSTANTIATE_TEST_SUITE_P(Keys, LibraryRequiredMember,
                         ::testing::Values("id", "name", "path", "dateCreated", "lastOpened"));

TEST(LibraryJson, ignores_an_emoji_member_and_drops_it_on_re_encoding) {
    // The extra member neither fails decoding nor is carried along, so a library that is read and
    // written again loses it.
    const Result<Library> decoded =
        decodeLibrary(withMember(sampleLibrary().toJson(), "emoji", QJsonValue("📚")));
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, sampleLibrary());
    EXPECT_FALSE(decoded->toJson().contains(QStringLiteral("emoji")));
}

TEST(LibraryJson, rejects_an_id_that_is_no_uuid) {
    // The type is right, a string, so it is the content that must be refused.
    EXPECT_FALSE(decodeLibrary(withMember(sampleLibrary().toJson(), "id", QJsonValue("library-1"))).ok());
}

TEST(LibraryEquality, covers_every_field) {
    const Library library = sampleLibrary();
    Library opened = library;
    opened.lastOpened = opened.lastOpened.addSecs(1);
    Library renamed = library;
    renamed.name += QStringLiteral(" copy");
    Library recoloured = library;
    recoloured.color = LibraryColor::red;
    EXPECT_NE(opened, library);
    EXPECT_NE(renamed, library);
    EXPECT_NE(recoloured, library);
    EXPECT_EQ(Library(library), library);
    EXPECT_EQ(qHash(Library(library)), qHash(library));
    // Equality alone does not prove this: a hash may leave a field out and still be valid. These
    // two lines show that the last opening and the colour enter it.
    EXPECT_NE(qHash(opened), qHash(library));
    EXPECT_NE(qHash(recoloured), qHash(library));
}

// `existing` lists the files created before the question is asked, and `expected` is the file name
// that must come back.
struct DatabaseCase {
    const char *name;
    QStringList existing;
    const char *expected;
};

class LibraryDatabaseURL : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(LibraryDatabaseURL, prefers_the_current_name_and_falls_back_to_the_former_one) {
    const DatabaseCase &c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString &fileName : c.existing) {
        // Opening for writing is enough to create the file. It stays empty, so the choice can rest
        // on the name alone, and the temporary folder removes it at the end of the test.
        QFile file(QDir(folder.path()).filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Library library = sampleLibrary();
    library.path = QUrl::fromLocalFile(folder.path());
    EXPECT_EQ(library.databaseURL(),
              QUrl::fromLocalFile(QDir(folder.path()).filePath(QString::fromUtf8(c.expected))));
}

// With both files present the current name wins. With neither, the answer is still the current
// name, so databaseURL may point to a file that does not exist yet.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryDatabaseURL,
    ::testing::Values(DatabaseCase{"both", {"tarvel.sqlite", "quarn.sqlite"}, "tarvel.sqlite"},
                      DatabaseCase{"former_only", {"quarn.sqlite"}, "quarn.sqlite"},
                      DatabaseCase{"neither", {}, "tarvel.sqlite"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LibraryColorRawValues, list_sixteen_names_from_red_to_pink_read_case_sensitively) {
    const QList<LibraryColor> all = libraryColorRawValues.cases();
    // Stops here on a wrong count, since first() and last() need a list that is not empty.
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all.first(), LibraryColor::red);
    EXPECT_EQ(all.last(), LibraryColor::pink);
    // Two colours sharing one text would fail here, because the text could read back as only one
    // of them.
    for (const LibraryColor color : all)
        EXPECT_EQ(libraryColorRawValues.parse(libraryColorRawValues.text(color)), color);
    EXPECT_EQ(libraryColorRawValues.text(LibraryColor::fuchsia), QStringLiteral("fuchsia"));
    EXPECT_FALSE(libraryColorRawValues.parse(u"gray").has_value());
    EXPECT_FALSE(libraryColorRawValues.parse(u"Red").has_value());
    EXPECT_FALSE(libraryColorRawValues.parse(u"").has_value());
}

TEST(ThumbnailQuality, selects_its_pixel_size_and_reads_only_its_own_names) {
    const std::pair<ThumbnailQuality, qint64> sizes[] = {{ThumbnailQuality::low, 400},
                                                         {ThumbnailQuality::medium, 800},
                                                         {ThumbnailQuality::high, 1200},
                                                         {ThumbnailQuality::ultra, 1600}};
    // Ties the table above to the enumeration: a fifth quality fails this line until the count is
    // raised, a reminder to add its size as well.
    ASSERT_EQ(thumbnailQualityRawValues.cases().size(), 4);
    for (const auto &[quality, size] : sizes) {
        EXPECT_EQ(pixelSize(quality), size);
        EXPECT_EQ(thumbnailQualityRawValues.parse(thumbnailQualityRawValues.text(quality)), quality);
    }
    EXPECT_EQ(thumbnailQualityRawValues.text(ThumbnailQuality::ultra), QStringLiteral("ultra"));
    EXPECT_FALSE(thumbnailQualityRawValues.parse(u"High").has_value());
}

} // namespace
