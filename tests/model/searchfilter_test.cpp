/*
 * Checks when a SearchFilter counts as active, how it tests an asset's colour palette, and how the
 * date and AI status filters behave. Colour cases set up a filter and call matchesColor on an
 * asset that carries just an id and a palette. Date cases call the free function matches with a
 * fixed now, so the results do not depend on the day the tests run. The last test covers the
 * tables that translate filter cases to and from menu titles.
 */
#include "model/asset.h"
#include "model/searchfilter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;

namespace {

// Takes the palette by value so that it can be moved into the asset; the other fields, apart from
// the new id, keep their defaults.
Asset assetWithPalette(QStringList palette) {
    Asset asset;
    asset.id = Uuid::create();
    asset.colorPalette = std::move(palette);
    return asset;
}

// The tolerance only qualifies a colour search and selects nothing by itself, so changing it must
// not make the filter active.
TEST(SearchFilter, is_inactive_when_new_and_when_only_the_tolerance_moved) {
    SearchFilter filter;
    EXPECT_FALSE(filter.isActive());
    filter.colorTolerance = 5;
    EXPECT_FALSE(filter.isActive());
}

// The parameter is a function that sets a single criterion. A new criterion in SearchFilter needs
// a row of its own in the list below.
class SearchFilterCriterion : public ::testing::TestWithParam<std::function<void(SearchFilter &)>> {};

TEST_P(SearchFilterCriterion, makes_the_filter_active_and_reset_clears_it) {
    SearchFilter filter;
    // Moved away from its default first, so that the check for 60 at the end proves reset()
    // restores the tolerance and does not merely clear the criteria.
    filter.colorTolerance = 12;
    GetParam()(filter);
    EXPECT_TRUE(filter.isActive());
    filter.reset();
    EXPECT_FALSE(filter.isActive());
    EXPECT_EQ(filter, SearchFilter());
    EXPECT_EQ(filter.colorTolerance, 60);
}

// A search colour counts as set as soon as it has a value, whatever the value is: both an
// unreadable text and an empty QString make the filter active.
INSTANTIATE_TEST_SUITE_P(
    Criteria, SearchFilterCriterion,
    ::testing::Values([](SearchFilter &f) { f.query = QStringLiteral("logo"); },
                      [](SearchFilter &f) { f.selectedTags.insert(Uuid::create()); },
                      [](SearchFilter &f) { f.selectedFileTypes.insert(QStringLiteral("svg")); },
                      [](SearchFilter &f) { f.showFavoritesOnly = true; },
                      [](SearchFilter &f) { f.searchColor = QStringLiteral("#FF0000"); },
                      [](SearchFilter &f) { f.searchColor = QStringLiteral("not a colour"); },
                      [](SearchFilter &f) { f.searchColor = QString(); },
                      [](SearchFilter &f) { f.searchGrayscale = true; },
                      [](SearchFilter &f) { f.dateRange = DateRangeFilter::thisYear; },
                      [](SearchFilter &f) { f.aiStatus = AIStatusFilter::pending; }));

struct ColourCase {
    const char *name;
    QStringList palette;
    bool grayscale;
    // Left without a value when the case has no search colour, which differs from a colour that
    // cannot be read.
    std::optional<QString> searchColor;
    double tolerance;
    bool expected;
};

class SearchFilterColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(SearchFilterColour, tests_the_palette) {
    const ColourCase &c = GetParam();
    SearchFilter filter;
    filter.searchGrayscale = c.grayscale;
    filter.searchColor = c.searchColor;
    filter.colorTolerance = c.tolerance;
    EXPECT_EQ(filter.matchesColor(assetWithPalette(c.palette)), c.expected);
}

const std::optional<QString> noColour;

// Saturation is the spread of the channels over the largest one. For #FFB3B3 it is (255-179)/255,
// about 0.298, and passes the 0.3 limit; for #FFB2B2 it is 77/255, about 0.302, and fails even at
// tolerance 100. One gray entry is enough for a match. Black has a largest channel of 0 and must
// count as saturation 0, so it passes at tolerance 0, yet a negative tolerance refuses it. Entries
// that are not six hex digits are skipped, and a palette with none left does not match.
INSTANTIATE_TEST_SUITE_P(
    Grayscale, SearchFilterColour,
    ::testing::Values(
        ColourCase{"pure_red_is_not_gray", {"#FF0000"}, true, noColour, 60, false},
        ColourCase{"mid_gray", {"#FF0000", "#808080"}, true, noColour, 60, true},
        ColourCase{"white", {"#FFFFFF"}, true, noColour, 60, true},
        ColourCase{"black", {"#000000"}, true, noColour, 60, true},
        ColourCase{"unreadable_entries", {"#GGGGGG", "red", "#FFF"}, true, noColour, 60, false},
        ColourCase{"empty_palette", {}, true, noColour, 60, false},
        // saturation 0.25: within the 0.3 limit that any tolerance from 60 up gives, beyond tolerance 40's
        // 0.2
        ColourCase{"tinted_at_60", {"#FFBFBF"}, true, noColour, 60, true},
        ColourCase{"tinted_at_200", {"#FFBFBF"}, true, noColour, 200, true},
        ColourCase{"tinted_at_40", {"#FFBFBF"}, true, noColour, 40, false},
        ColourCase{"saturation_0_3_at_60", {"#FFB3B3"}, true, noColour, 60, true},
        ColourCase{"just_beyond_0_3_at_100", {"#FFB2B2"}, true, noColour, 100, false},
        ColourCase{"gray_at_zero", {"#7F7F7F"}, true, noColour, 0, true},
        ColourCase{"black_at_zero", {"#000000"}, true, noColour, 0, true},
        ColourCase{"nearly_gray_at_zero", {"#807F7F"}, true, noColour, 0, false},
        ColourCase{"black_at_negative", {"#000000"}, true, noColour, -1, false},
        ColourCase{
            "grayscale_ignores_search_colour", {"#808080"}, true, QStringLiteral("#FF0000"), 60, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Without a search colour any palette passes, even an empty one; with one, at least a single
// readable entry must lie within the tolerance. The limit is inclusive, since identical colours
// match at 0. Tolerances 12 and 11 bracket the distance of about 11.5. The search colour may lack
// the hash sign, use lower case or have blanks around it, but one that cannot be read matches
// nothing, even at 1000.
INSTANTIATE_TEST_SUITE_P(
    Colour, SearchFilterColour,
    ::testing::Values(
        ColourCase{"no_search_colour", {"#FF0000"}, false, noColour, 60, true},
        ColourCase{"no_search_colour_empty_palette", {}, false, noColour, 60, true},
        ColourCase{"empty_palette", {}, false, QStringLiteral("#FF0000"), 1000, false},
        ColourCase{"same_colour_at_zero", {"#123456"}, false, QStringLiteral("#123456"), 0, true},
        ColourCase{"same_colour_lower_case", {"#3B82F6"}, false, QStringLiteral("3b82f6"), 0, true},
        ColourCase{"same_colour_with_blanks", {"#3B82F6"}, false, QStringLiteral("  #3B82F6\n"), 0, true},
        ColourCase{"second_entry_matches", {"#000000", "#FF0000"}, false, QStringLiteral("#FE0000"), 1, true},
        // red and orange-red lie about 11.5 apart in CIELAB
        ColourCase{"near_within_tolerance", {"#FF4000"}, false, QStringLiteral("#FF0000"), 12, true},
        ColourCase{"near_beyond_tolerance", {"#FF4000"}, false, QStringLiteral("#FF0000"), 11, false},
        ColourCase{"far_colour", {"#0000FF"}, false, QStringLiteral("#FF0000"), 60, false},
        ColourCase{
            "unreadable_entry_skipped", {"oops", "#FF0000"}, false, QStringLiteral("#FF0000"), 0, true},
        ColourCase{"unreadable_search_colour", {"#FF0000"}, false, QStringLiteral("red"), 1000, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A fixed "now" in local time, as the content view's clock would give it.
const QDateTime now(QDate(2025, 6, 15), QTime(14, 30, 0), Qt::LocalTime);

struct DateCase {
    const char *name;
    DateRangeFilter range;
    QDateTime date;
    bool expected;
};

class DateRange : public ::testing::TestWithParam<DateCase> {};

// The current time is an argument, which lets the cases test a boundary to the second.
TEST_P(DateRange, matches_dates_added_relative_to_the_injected_now) {
    EXPECT_EQ(matches(GetParam().range, GetParam().date, now), GetParam().expected);
}

// The day ranges count back from the moment, not from midnight. With now at 14:30 on 15 June 2025,
// the seven-day cutoff is 14:30 on 8 June: that instant matches, while 14:29:59 and the start of
// that day do not. The UTC case is the same instant in another time zone and must match too. The
// year range compares calendar years, so 1 January 2026 fails although it lies after now, whereas
// the unrestricted range accepts future dates.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DateRange,
    ::testing::Values(
        DateCase{"any_far_past", DateRangeFilter::any,
                 QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::LocalTime), true},
        DateCase{"any_future", DateRangeFilter::any, now.addYears(3), true},
        DateCase{"last7_exactly_seven_days", DateRangeFilter::last7Days, now.addDays(-7), true},
        DateCase{"last7_a_second_earlier", DateRangeFilter::last7Days, now.addDays(-7).addSecs(-1), false},
        DateCase{"last7_start_of_that_day", DateRangeFilter::last7Days, now.addDays(-7).date().startOfDay(),
                 false},
        DateCase{"last30_exactly", DateRangeFilter::last30Days, now.addDays(-30), true},
        DateCase{"last30_a_second_earlier", DateRangeFilter::last30Days, now.addDays(-30).addSecs(-1), false},
        DateCase{"last90_exactly", DateRangeFilter::last90Days, now.addDays(-90), true},
        DateCase{"last90_a_second_earlier", DateRangeFilter::last90Days, now.addDays(-90).addSecs(-1), false},
        DateCase{"last7_now_in_utc", DateRangeFilter::last7Days, now.toUTC(), true},
        DateCase{"this_year_first_moment", DateRangeFilter::thisYear,
                 QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime), true},
        DateCase{"this_year_last_day_of_previous_year", DateRangeFilter::thisYear,
                 QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::LocalTime), false},
        DateCase{"this_year_next_year", DateRangeFilter::thisYear,
                 QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime), false}),
    [](const auto &info) { return std::string(info.param.name); });

// With an invalid now there is no cutoff to compare against, and the filter lets the date through
// instead of hiding it.
TEST(DateRange, cannot_compute_a_cutoff_without_a_valid_now_and_then_matches) {
    EXPECT_TRUE(matches(DateRangeFilter::last7Days, now, QDateTime()));
}

// Parsing compares the whole title with its case, so neither the enumerator's spelling nor a
// lower-case "days" is accepted. The counts make a newly added case fail here until the test is
// adjusted.
TEST(FilterTitles, read_only_the_exact_menu_titles) {
    EXPECT_EQ(dateRangeFilterTitles.parse(u"Last 7 Days"), DateRangeFilter::last7Days);
    EXPECT_EQ(dateRangeFilterTitles.text(DateRangeFilter::thisYear), QStringLiteral("This Year"));
    EXPECT_FALSE(dateRangeFilterTitles.parse(u"last7Days").has_value());
    EXPECT_FALSE(dateRangeFilterTitles.parse(u"Last 7 days").has_value());
    EXPECT_EQ(dateRangeFilterTitles.cases().size(), 5);

    EXPECT_EQ(aiStatusFilterTitles.parse(u"AI Processed"), AIStatusFilter::processed);
    EXPECT_EQ(aiStatusFilterTitles.text(AIStatusFilter::pending), QStringLiteral("Processing Pending"));
    EXPECT_FALSE(aiStatusFilterTitles.parse(u"processed").has_value());
    EXPECT_EQ(aiStatusFilterTitles.cases().size(), 3);
}

} // namespace
