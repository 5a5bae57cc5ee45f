/*
 * Pins down how a tag and its colour turn into text and JSON and back, and which differences
 * equality and hashing must notice. One fixed sample tag feeds the JSON and equality cases; it is
 * built afresh on each call, so a case can alter its copy and still compare it with an untouched
 * one. The colour cases need no tag and go straight to the table that maps colours to their texts.
 */
#include "model/tag.h"
#include "support/jsondecode.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

Tag sampleTag() {
    Tag tag;
    tag.id = *Uuid::parse(u"7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    tag.name = QStringLiteral("Inspiration");
    tag.color = TagColor::emerald;
    // The final 500 is half a second, so the round trip below fails if dateCreated is written in
    // whole seconds only.
    tag.dateCreated = QDateTime::fromMSecsSinceEpoch(1'740'000'000'500, QTimeZone::utc());
    return tag;
}

} // namespace

TEST(TagColor, lists_seventeen_cases_from_gray_each_stored_as_its_name) {
    const QStringList names{"gray",   "red",     "orange", "amber",   "yellow", "lime",
                            "green",  "emerald", "teal",   "cyan",    "sky",    "blue",
                            "indigo", "violet",  "purple", "fuchsia", "pink"};
    const QList<TagColor> cases = tagColorRawValues.cases();
    // An ASSERT, because the loop below indexes names by positions in cases: a longer list would
    // read past the seventeen texts.
    ASSERT_EQ(cases.size(), 17);
    EXPECT_EQ(cases.first(), TagColor::gray);
    EXPECT_EQ(cases.last(), TagColor::pink);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(tagColorRawValues.text(cases[i]), names[i]);
        EXPECT_EQ(tagColorRawValues.parse(names[i]), cases[i]);
    }
}

TEST(TagColor, reads_no_colour_from_other_texts) {
    for (const char *text : {"Gray", "grey", "BLUE", "", "blue "})
        EXPECT_FALSE(tagColorRawValues.parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(TagJson, writes_exactly_four_members_and_reads_them_back) {
    const QJsonObject object = sampleTag().toJson();
    // QJsonObject gives its keys sorted, so the expected list is alphabetical whatever the order
    // of insertion.
    EXPECT_EQ(object.keys(), (QStringList{"color", "dateCreated", "id", "name"}));
    EXPECT_EQ(object.value("color").toString(), QStringLiteral("emerald"));
    const Result<Tag> decoded = json::decodeObject<Tag>(json::encodeCompact(object), &Tag::fromJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, sampleTag());
}

TEST(TagJson, reads_gray_but_no_capitalised_or_missing_colour) {
    QJsonObject object = sampleTag().toJson();
    // insert replaces the value of an existing key, so the object keeps a single colour and can
    // serve the two failing reads below as well.
    object.insert("color", "gray");
    object.insert("sortOrder", 2); // not a member of a tag: ignored
    const Result<Tag> gray = test::decodeJson<Tag>(object);
    ASSERT_TRUE(gray.ok()) << gray.error().toStdString();
    EXPECT_EQ(gray->color, TagColor::gray);

    object.insert("color", "Gray");
    const Result<Tag> capitalised = test::decodeJson<Tag>(object);
    ASSERT_FALSE(capitalised.ok());
    // Only the start of the message is fixed: it has to name the member at fault.
    EXPECT_TRUE(capitalised.error().startsWith(QStringLiteral("color"))) << capitalised.error().toStdString();

    object.remove("color");
    const Result<Tag> missing = test::decodeJson<Tag>(object);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("color"))) << missing.error().toStdString();
}

TEST(TagJson, every_member_is_required) {
    for (const char *key : {"id", "name", "dateCreated"}) {
        // Built anew for each key, so that exactly one member is missing at a time.
        QJsonObject object = sampleTag().toJson();
        object.remove(QString::fromLatin1(key));
        const Result<Tag> decoded = test::decodeJson<Tag>(object);
        ASSERT_FALSE(decoded.ok()) << key;
        EXPECT_TRUE(decoded.error().startsWith(QString::fromLatin1(key))) << decoded.error().toStdString();
    }
}

TEST(TagEquality, a_renamed_or_recoloured_tag_differs_from_its_earlier_value) {
    Tag renamed = sampleTag();
    renamed.name = QStringLiteral("Ideas");
    EXPECT_NE(renamed, sampleTag());
    // Hashing in general allows unequal values to collide; for these fixed values the check shows
    // that the name takes part in the hash.
    EXPECT_NE(qHash(renamed), qHash(sampleTag()));

    Tag recoloured = sampleTag();
    recoloured.color = TagColor::teal;
    EXPECT_NE(recoloured, sampleTag());
    EXPECT_NE(qHash(recoloured), qHash(sampleTag()));

    // Equal values must hash alike, or a QSet or QHash would miss a tag it holds.
    EXPECT_EQ(qHash(Tag(sampleTag())), qHash(sampleTag()));
}
