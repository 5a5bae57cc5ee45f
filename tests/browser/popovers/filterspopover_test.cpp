/*
 * Clicks through the type, date and analysis status rows of the filters popover and checks the
 * ticks, the filterChanged signals and the values applyTo writes. The three groups follow
 * different rules: types combine freely, a date range is always chosen, and a status can be
 * switched off again. Values go in through setFilter and come out through applyTo, which must
 * leave other fields of the filter untouched. The remaining tests cover reopening, a change of
 * appearance while open, and the look of the popover.
 */
#include "browser/popovers/filterspopover.h"

#include "browser/popovers/popoverrow.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "model/searchfilter.h"
#include "popoverfixture.h"

#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

class FiltersPopoverTest : public PopoverTest {
protected:
    SearchFilter reported() const {
        SearchFilter filter;
        popover.applyTo(filter);
        return filter;
    }
    // Returns positions within the given group, so the expected numbers in the tests depend on the
    // order of its rows.
    static QList<int> checked(const QList<PopoverRow *> &rows) {
        QList<int> result;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i]->isChecked())
                result.append(i);
        }
        return result;
    }
    void click(PopoverRow *row) { QTest::mouseClick(row, Qt::LeftButton); }

    FiltersPopover popover;
};

TEST_F(FiltersPopoverTest, opens_with_every_type_any_date_and_any_status) {
    popover.present(anchor);
    EXPECT_EQ(popover.frame().panel().bodyGeometry().size(), QSize(215, 431));
    EXPECT_TRUE(checked(popover.typeRows()).isEmpty());
    // Date row 0 stands for any date and is ticked by default, whereas the other two groups show
    // "any" by having no tick.
    EXPECT_EQ(checked(popover.dateRows()), QList<int>{0});
    EXPECT_TRUE(checked(popover.aiStatusRows()).isEmpty());
    EXPECT_EQ(popover.typeRows()[2]->text(), QStringLiteral("GIF"));
    EXPECT_EQ(popover.dateRows()[4]->text(), QStringLiteral("This Year"));
    EXPECT_EQ(popover.aiStatusRows()[1]->text(), QStringLiteral("Processing Pending"));
}

TEST_F(FiltersPopoverTest, file_types_combine_and_a_second_click_removes_one) {
    QSignalSpy changes(&popover, &FiltersPopover::filterChanged);
    popover.present(anchor);
    click(popover.typeRows()[0]);
    click(popover.typeRows()[1]);
    EXPECT_EQ(reported().selectedFileTypes, (QSet<QString>{QStringLiteral("image"), QStringLiteral("video")}));
    EXPECT_EQ(checked(popover.typeRows()), (QList<int>{0, 1}));
    click(popover.typeRows()[0]);
    EXPECT_EQ(reported().selectedFileTypes, QSet<QString>{QStringLiteral("video")});
    // One report per click, the removal included; no clock has to advance in between.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(popover.isShown());
}

TEST_F(FiltersPopoverTest, one_date_range_is_always_chosen_and_each_click_reports) {
    QSignalSpy changes(&popover, &FiltersPopover::filterChanged);
    popover.present(anchor);
    click(popover.dateRows()[2]);
    EXPECT_EQ(reported().dateRange, DateRangeFilter::last30Days);
    EXPECT_EQ(checked(popover.dateRows()), QList<int>{2});
    // A click on the date already chosen keeps it, unlike in the other groups, yet still sends a
    // report.
    click(popover.dateRows()[2]);
    EXPECT_EQ(reported().dateRange, DateRangeFilter::last30Days);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FiltersPopoverTest, the_analysis_status_moves_and_a_second_click_returns_to_any) {
    popover.present(anchor);
    click(popover.aiStatusRows()[0]);
    EXPECT_EQ(reported().aiStatus, AIStatusFilter::processed);
    click(popover.aiStatusRows()[1]);
    EXPECT_EQ(reported().aiStatus, AIStatusFilter::pending);
    EXPECT_EQ(checked(popover.aiStatusRows()), QList<int>{1});
    click(popover.aiStatusRows()[1]);
    EXPECT_EQ(reported().aiStatus, AIStatusFilter::any);
    EXPECT_TRUE(checked(popover.aiStatusRows()).isEmpty());
}

TEST_F(FiltersPopoverTest, clear_filter_reports_the_defaults_and_stays_open) {
    SearchFilter filter;
    filter.selectedFileTypes = {QStringLiteral("pdf"), QStringLiteral("svg")};
    filter.dateRange = DateRangeFilter::thisYear;
    filter.aiStatus = AIStatusFilter::pending;
    // Not a field this popover edits; it is set to see whether applyTo preserves it.
    filter.query = QStringLiteral("login");
    popover.setFilter(filter);
    popover.present(anchor);
    EXPECT_EQ(checked(popover.typeRows()), (QList<int>{3, 4}));
    EXPECT_EQ(checked(popover.dateRows()), QList<int>{4});

    QSignalSpy changes(&popover, &FiltersPopover::filterChanged);
    click(&popover.clearFilterRow());
    EXPECT_EQ(changes.count(), 1);
    // Applied to the filter that still holds the old values, so the defaults have to be written
    // out. A fresh filter would pass even if applyTo skipped them.
    popover.applyTo(filter);
    EXPECT_TRUE(filter.selectedFileTypes.isEmpty());
    EXPECT_EQ(filter.dateRange, DateRangeFilter::any);
    EXPECT_EQ(filter.aiStatus, AIStatusFilter::any);
    EXPECT_EQ(filter.query, QStringLiteral("login")); // the rest of the filter is left alone
    EXPECT_TRUE(popover.isShown());
    click(&popover.clearFilterRow()); // always enabled
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FiltersPopoverTest, the_values_survive_closing_and_reopening) {
    popover.present(anchor);
    click(popover.typeRows()[4]);
    // A click outside the popover closes it; the chosen type must not be lost with it.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(popover.isShown());
    popover.present(anchor);
    EXPECT_EQ(checked(popover.typeRows()), QList<int>{4});
}

TEST_F(FiltersPopoverTest, its_body_follows_a_change_between_light_and_dark_while_open) {
    popover.present(anchor);
    // TearDown leaves the shared appearance light, so starting with dark makes both passes a real
    // change for the open popover.
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        const QImage body = popover.frame().body().grab().toImage();
        // Between the top edge and the first row, clear of the rounded corners.
        EXPECT_EQ(body.pixelColor(body.width() / 2, 2).rgb(), colors::surfaceOverlay().resolve().rgb())
            << (mode == AppearanceMode::dark ? "dark" : "light");
    }
}

TEST_F(FiltersPopoverTest, looks_right_in_light_and_dark) {
    popover.present(anchor);
    click(popover.typeRows()[0]);
    click(popover.dateRows()[1]);
    click(popover.aiStatusRows()[0]);
    // Hovers a row that is not ticked, so the picture shows the hover fill and the ticks on
    // separate rows.
    hover(*popover.typeRows()[3]);
    checkLookInLightAndDark(popover.frame(), QStringLiteral("popover-filters"));
}

} // namespace
} // namespace tarvel::test
