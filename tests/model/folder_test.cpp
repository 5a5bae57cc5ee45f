/*
 * Checks how a Folder is written to JSON, read back and compared. Tests that need bad input take
 * the object of a fixed sample, change one member and decode it; the others go through roundTrip.
 * A folder without a parent is at the top level, and that state has to survive encoding, a null
 * member and comparison.
 */
#include "model/folder.h"
#include "support/jsondecode.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

Folder sampleFolder() {
    Folder folder;
    folder.id = *Uuid::parse(u"0F8FAD5B-D9CB-469F-A165-70867728950E");
    folder.name = QStringLiteral("Onboarding");
    folder.sortOrder = 3;
    // The 250 milliseconds make a round trip fail if the date loses its fraction.
    folder.dateCreated = QDateTime::fromMSecsSinceEpoch(1'740'000'000'250, QTimeZone::utc());
    return folder;
}

// Goes through the compact text and not just the object, so what is checked is what a reader of
// that text gets.
Result<Folder> roundTrip(const Folder &folder) {
    return json::decodeObject<Folder>(json::encodeCompact(folder.toJson()), &Folder::fromJson);
}

} // namespace

TEST(FolderJson, top_level_folder_has_no_parent_key_and_survives_a_round_trip) {
    const Folder folder = sampleFolder();
    const QJsonObject object = folder.toJson();
    // A missing parent is left out, not written as null; reading accepts both.
    EXPECT_EQ(object.keys(), (QStringList{"dateCreated", "id", "name", "sortOrder"}));
    const Result<Folder> decoded = roundTrip(folder);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, folder);
}

TEST(FolderJson, parent_survives_a_round_trip) {
    Folder folder = sampleFolder();
    folder.parentID = Uuid::create();
    EXPECT_EQ(folder.toJson().value("parentID").toString(), folder.parentID->toString());
    const Result<Folder> decoded = roundTrip(folder);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->parentID, folder.parentID);
}

TEST(FolderJson, null_parent_reads_as_top_level) {
    QJsonObject object = sampleFolder().toJson();
    object.insert("parentID", QJsonValue::Null);
    // A member that Folder does not know must not disturb decoding.
    object.insert("color", "ignored");
    const Result<Folder> decoded = test::decodeJson<Folder>(object);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, sampleFolder());
}

TEST(FolderJson, required_members_fail_naming_the_key) {
    for (const char *key : {"id", "name", "sortOrder", "dateCreated"}) {
        QJsonObject object = sampleFolder().toJson();
        object.remove(QString::fromLatin1(key));
        const Result<Folder> decoded = test::decodeJson<Folder>(object);
        ASSERT_FALSE(decoded.ok()) << key;
        EXPECT_TRUE(decoded.error().startsWith(QString::fromLatin1(key))) << decoded.error().toStdString();
    }
    // JSON has one number type, so the reader itself must refuse 1.5 as a sort order instead of
    // rounding it.
    QJsonObject fractional = sampleFolder().toJson();
    fractional.insert("sortOrder", 1.5);
    EXPECT_FALSE(test::decodeJson<Folder>(fractional).ok());
    // A malformed parent fails the whole folder; it does not quietly become a top-level one.
    QJsonObject badParent = sampleFolder().toJson();
    badParent.insert("parentID", "root");
    EXPECT_FALSE(test::decodeJson<Folder>(badParent).ok());
}

TEST(FolderEquality, sort_order_or_parent_presence_alone_make_folders_unequal) {
    Folder reordered = sampleFolder();
    reordered.sortOrder = 4;
    EXPECT_NE(reordered, sampleFolder());
    // Unequal values may share a hash in general; this shows that the sort order enters it.
    EXPECT_NE(qHash(reordered), qHash(sampleFolder()));

    Folder nested = sampleFolder();
    nested.parentID = Uuid(); // even the nil id is a parent that is present
    EXPECT_NE(nested, sampleFolder());
    EXPECT_NE(qHash(nested), qHash(sampleFolder()));

    const Folder copy = sampleFolder();
    EXPECT_EQ(copy, sampleFolder());
    EXPECT_EQ(qHash(copy), qHash(sampleFolder()));
}
