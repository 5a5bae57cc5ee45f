/*
 * Checks the conversion between QDateTime and the text a date is stored as, in both directions.
 * Writing has a single form, UTC with milliseconds, while reading takes several, so the reading
 * cases sit in a table that one parameterized test runs through. Dates read back are compared as
 * milliseconds since the epoch.
 */
#include "storage/databasedate.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), QTimeZone::utc());
}

// An empty expected value means the text must be refused, not read as some default date.
struct ReadCase {
    const char *text;
    std::optional<QDateTime> expected;
};

class DatabaseDateReads : public ::testing::TestWithParam<ReadCase> {};

} // namespace

TEST(DatabaseDate, writes_utc_text_with_milliseconds) {
    EXPECT_EQ(databasedate::toText(utc(2025, 3, 1, 9, 5, 7, 42)), QStringLiteral("2025-03-01 09:05:07.042"));
    // Half past midnight at an offset of 3600 seconds is 23:30 UTC the evening before, so this
    // case also carries into the previous day, month and year.
    const QDateTime berlin(QDate(2025, 1, 1), QTime(0, 30), QTimeZone(3600));
    EXPECT_EQ(databasedate::toText(berlin), QStringLiteral("2024-12-31 23:30:00.000"));
    EXPECT_FALSE(databasedate::toText(QDateTime()));
}

TEST(DatabaseDate, round_trips_to_the_millisecond) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<QString> text = databasedate::toText(now);
    ASSERT_TRUE(text);
    const std::optional<QDateTime> back = databasedate::fromText(text->toUtf8());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
}

TEST_P(DatabaseDateReads, reads_sqlite_date_forms_and_rejects_others) {
    const std::optional<QDateTime> read = databasedate::fromText(QByteArrayView(GetParam().text));
    EXPECT_EQ(read.has_value(), GetParam().expected.has_value()) << GetParam().text;
    // A mismatch has already failed above without ending the test, so both sides are checked again
    // before they are dereferenced.
    if (read && GetParam().expected) {
        EXPECT_EQ(read->toMSecsSinceEpoch(), GetParam().expected->toMSecsSinceEpoch()) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DatabaseDateReads,
    ::testing::Values(
        ReadCase{"2025-03-01 12:34:56.789", utc(2025, 3, 1, 12, 34, 56, 789)},
        ReadCase{"2025-03-01T12:34:56.789", utc(2025, 3, 1, 12, 34, 56, 789)},
        ReadCase{"2025-03-01 12:34:56", utc(2025, 3, 1, 12, 34, 56, 0)},
        ReadCase{"2025-03-01 12:34", utc(2025, 3, 1, 12, 34, 0, 0)},
        ReadCase{"2025-03-01", utc(2025, 3, 1, 0, 0, 0, 0)},
        ReadCase{"2025-03-01 12:34:56.7", utc(2025, 3, 1, 12, 34, 56, 700)},
        ReadCase{"2025-03-01 12:34:56.123456", utc(2025, 3, 1, 12, 34, 56, 123)},
        ReadCase{"1969-12-31 23:59:59.999", utc(1969, 12, 31, 23, 59, 59, 999)}, ReadCase{"", std::nullopt},
        ReadCase{"yesterday", std::nullopt}, ReadCase{"2025-02-30 00:00:00.000", std::nullopt},
        ReadCase{"2025-03-01 24:00:00.000", std::nullopt}, ReadCase{"2025-03-01 12:34:56.", std::nullopt},
        ReadCase{"2025-03-01 12:34:56Z", std::nullopt}, ReadCase{"2025-03-01x12:34:56", std::nullopt},
        ReadCase{"2025/03/01", std::nullopt}, ReadCase{"2025-03-01 12:34:5", std::nullopt}));
