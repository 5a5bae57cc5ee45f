/*
 * Checks that Uuid reads the hyphenated 36-character form in either case and writes it in upper
 * case, with Qt's QUuid as the reference. Text can be parsed from UTF-16 or from Latin-1 bytes,
 * and both ways get the same accepted and rejected inputs so that their answers must agree.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

using tarvel::Uuid;

TEST(Uuid, writes_upper_case_text_without_braces) {
    const Uuid id = Uuid::create();
    const QString text = id.toString();
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(Uuid::parse(text), id);
}

TEST(Uuid, parses_either_case_to_the_same_id) {
    const auto upper = Uuid::parse(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = Uuid::parse(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(upper->toQUuid(), QUuid::fromString(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(Uuid, parses_stored_bytes_as_it_parses_text) {
    for (const char *text :
         {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
          "00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"}) {
        const std::optional<Uuid> fromBytes = Uuid::parse(QLatin1StringView(text));
        ASSERT_TRUE(fromBytes) << text;
        EXPECT_EQ(fromBytes, Uuid::parse(QString::fromLatin1(text))) << text;
        EXPECT_EQ(fromBytes->toQUuid(), QUuid::fromString(QLatin1StringView(text))) << text;
    }
}

class UuidRejects : public ::testing::TestWithParam<const char *> {};

TEST_P(UuidRejects, malformed_text_as_no_id) {
    // The same bytes are decoded as UTF-8 here and as Latin-1 below, so beyond ASCII the two calls
    // see different characters and lengths.
    EXPECT_FALSE(Uuid::parse(QString::fromUtf8(GetParam())).has_value());
    EXPECT_FALSE(Uuid::parse(QLatin1StringView(GetParam())).has_value());
}

// Several entries have the right length but a wrong character, so counting to 36 is not enough.
// The one ending in \xC3\xA9 has 36 characters as Latin-1 but 35 as UTF-8, and the last one has 38
// and 36.
INSTANTIATE_TEST_SUITE_P(
    Malformed, UuidRejects,
    ::testing::Values("", "not-a-uuid", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                      "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                      "E621E1F8-C36C-495A-93FC-0C247A3E6E5FA", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                      "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                      "E621E1F8-C36C-495A-93FC-0C247A3E6E5\xC9", "E621E1F8-C36C-495A-93FC-0C247A3E6E\xC3\xA9",
                      "E621E1F8-C36C-495A-93FC-0C247A3E6E5\xEF\xBC\xA6"));
