/*
 * Drives the colour popover with simulated clicks, drags and key presses, then checks its labels,
 * ticked rows, filterChanged signals and the SearchFilter it fills in. The choice is read back
 * through applyTo, which gives the current state even while its signal is still waiting. Time
 * comes from the fixture's manual clock, so a held report goes out when a test advances the clock
 * or closes the popover. Clicks on a named colour report at once, while slider changes within a
 * frame are gathered into one report. A separate parameterised suite checks hexFromHSB, which the
 * drag test uses to compute its expected colours.
 */
#include "browser/popovers/colorfilterpopover.h"

#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoverslider.h"
#include "model/searchfilter.h"
#include "popoverfixture.h"

#include <QColor>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class ColorFilterPopoverTest : public PopoverTest {
protected:
    // Starts from a default filter, so a field the popover does not write keeps its default in the
    // comparisons.
    SearchFilter reported() const {
        SearchFilter filter;
        popover.applyTo(filter);
        return filter;
    }
    // Gives the position in filterColors(), which is also the index colorRow() takes, or -1 for an
    // unknown name. row() passes the result on unchecked, so tests must use names that are in the
    // list.
    int rowIndex(const QString &name) const {
        for (size_t i = 0; i < filterColors().size(); ++i) {
            if (filterColors()[i].name == name)
                return int(i);
        }
        return -1;
    }
    PopoverRow &row(const QString &name) const { return popover.colorRow(rowIndex(name)); }
    QList<int> checkedRows() const {
        QList<int> checked;
        for (int i = 0; i < int(filterColors().size()); ++i) {
            if (popover.colorRow(i).isChecked())
                checked.append(i);
        }
        return checked;
    }

    // Takes the manual clock of the base class, which is built before this member and destroyed
    // after it.
    ColorFilterPopover popover{clock};
};

TEST_F(ColorFilterPopoverTest, opens_with_no_colour_chosen_and_clear_filter_disabled) {
    popover.present(anchor);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.frame().panel().bodyGeometry().size(), QSize(215, 491));
    // With no colour the slider rests at 180, which is also a valid hue; the dash in the label is
    // what tells the two apart.
    EXPECT_EQ(popover.hueSlider().value(), 180);
    EXPECT_EQ(popover.hueText(), QStringLiteral("—"));
    EXPECT_TRUE(checkedRows().isEmpty());
    EXPECT_FALSE(popover.grayscaleRow().isChecked());
    EXPECT_FALSE(popover.clearFilterRow().isEnabled());
    EXPECT_EQ(popover.toleranceText(), QStringLiteral("60%"));
}

TEST_F(ColorFilterPopoverTest, a_named_colour_is_chosen_and_a_second_click_turns_it_off) {
    QSignalSpy changes(&popover, &ColorFilterPopover::filterChanged);
    popover.present(anchor);
    QTest::mouseClick(&row(QStringLiteral("Blue")), Qt::LeftButton);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(reported().searchColor, std::optional<QString>(QStringLiteral("#3B82F6")));
    EXPECT_EQ(checkedRows(), QList<int>{rowIndex(QStringLiteral("Blue"))});
    // Red 59, green 130 and blue 246 give a hue of about 217.2, which int() cuts to 217, so the
    // label must read "217°".
    const int hue = int(QColor(QStringLiteral("#3B82F6")).hsvHueF() * 360);
    EXPECT_EQ(int(popover.hueSlider().value()), hue);
    EXPECT_EQ(popover.hueText(), QString::number(hue) + QStringLiteral("°"));
    EXPECT_TRUE(popover.clearFilterRow().isEnabled());
    EXPECT_TRUE(popover.isShown());

    // The clock has not moved since the first click, so the second report shows that clicks on a
    // colour row do not wait for a frame.
    QTest::mouseClick(&row(QStringLiteral("Blue")), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(reported().searchColor, std::nullopt);
    EXPECT_EQ(popover.hueSlider().value(), 180);
    EXPECT_EQ(popover.hueText(), QStringLiteral("—"));
}

TEST_F(ColorFilterPopoverTest, grayscale_and_a_colour_exclude_each_other) {
    popover.present(anchor);
    QTest::mouseClick(&row(QStringLiteral("Red")), Qt::LeftButton);
    QTest::mouseClick(&popover.grayscaleRow(), Qt::LeftButton);
    EXPECT_EQ(reported().searchColor, std::nullopt);
    EXPECT_TRUE(reported().searchGrayscale);
    EXPECT_TRUE(checkedRows().isEmpty());
    EXPECT_TRUE(popover.grayscaleRow().isChecked());

    QTest::mouseClick(&row(QStringLiteral("Teal")), Qt::LeftButton);
    EXPECT_FALSE(reported().searchGrayscale);
    EXPECT_EQ(reported().searchColor, std::optional<QString>(QStringLiteral("#14B8A6")));
}

struct HueCase {
    double hue;
    const char *hex;
};

class HueToHexTest : public ::testing::TestWithParam<HueCase> {};

// Channels are cut, not rounded. Brightness 0.9 gives 0.9 * 255 = 229.5, so E5 (229), and the
// weakest channel is 0.9 * (1 - 0.8) * 255 = 45.9, so 2D (45). Hue 360 must wrap round to the same
// red as 0.
TEST_P(HueToHexTest, a_hue_becomes_the_colour_text_the_filter_gets) {
    EXPECT_EQ(hexFromHSB(GetParam().hue, 0.8, 0.9), QString::fromLatin1(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Hues, HueToHexTest,
                         ::testing::Values(HueCase{0, "#E52D2D"}, HueCase{120, "#2DE52D"}, HueCase{240, "#2D2DE5"},
                                           HueCase{360, "#E52D2D"}, HueCase{60, "#E5E52D"}));

TEST_F(ColorFilterPopoverTest, a_hue_drag_reports_at_most_once_per_frame_and_always_its_last_value) {
    QSignalSpy changes(&popover, &ColorFilterPopover::filterChanged);
    popover.present(anchor);
    QTest::mouseClick(&row(QStringLiteral("Blue")), Qt::LeftButton);
    // Blue was chosen to give the drag a ticked row to untick; its own report must not count
    // below.
    changes.clear();

    PopoverSlider &slider = popover.hueSlider();
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(slider.positionOf(0)), y));
    // The moves aim at hues 12 to 120 while the clock stands still. Pixel positions are whole
    // numbers, so the checks compare with slider.value() and not with 120.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&slider, QPoint(int(slider.positionOf(step * 12)), y));
    EXPECT_EQ(changes.count(), 1); // the press, at once
    // The choice already holds the last value of the drag; only its signal is held back.
    EXPECT_EQ(reported().searchColor, std::optional<QString>(hexFromHSB(slider.value(), 0.8, 0.9)));

    clock.advance(ColorFilterPopover::frameInterval);
    EXPECT_EQ(changes.count(), 2); // the rest of the frame in one report, with the last value
    EXPECT_EQ(reported().searchColor, std::optional<QString>(hexFromHSB(slider.value(), 0.8, 0.9)));
    EXPECT_EQ(popover.hueText(), QString::number(int(slider.value())) + QStringLiteral("°"));

    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(int(slider.positionOf(150)), y));
    EXPECT_EQ(changes.count(), 2); // the release falls in the next frame
    clock.advance(ColorFilterPopover::frameInterval);
    EXPECT_EQ(changes.count(), 3);
    // Ten idle frames add nothing: a frame without a change sends no report.
    clock.advance(10 * ColorFilterPopover::frameInterval);
    EXPECT_EQ(changes.count(), 3);

    EXPECT_TRUE(checkedRows().isEmpty()); // a slider colour is none of the named ones
    EXPECT_TRUE(popover.clearFilterRow().isEnabled());
}

TEST_F(ColorFilterPopoverTest, closing_delivers_a_report_still_waiting_for_its_frame) {
    QSignalSpy changes(&popover, &ColorFilterPopover::filterChanged);
    popover.present(anchor);
    // Called directly instead of through the slider, to get exactly 37.8. The first call reports
    // at once and the second has to wait for the frame to end.
    popover.toleranceChanged(30);
    popover.toleranceChanged(37.8);
    EXPECT_EQ(changes.count(), 1);
    QTest::keyClick(elsewhere, Qt::Key_Escape);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_DOUBLE_EQ(reported().colorTolerance, 37.8);
    EXPECT_EQ(popover.toleranceText(), QStringLiteral("37%"));
    // The report delivered on closing must not go out a second time when its frame ends.
    clock.advance(ColorFilterPopover::frameInterval);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ColorFilterPopoverTest, the_tolerance_stays_within_ten_and_a_hundred_and_alone_is_nothing_to_clear) {
    popover.present(anchor);
    PopoverSlider &slider = popover.toleranceSlider();
    const int y = slider.height() / 2;
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_DOUBLE_EQ(reported().colorTolerance, 10);
    clock.advance(ColorFilterPopover::frameInterval);
    // The last pixel column lies at width - 1; a click there must still reach the full 100.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 1, y));
    clock.advance(ColorFilterPopover::frameInterval);
    EXPECT_DOUBLE_EQ(reported().colorTolerance, 100);
    EXPECT_EQ(popover.toleranceText(), QStringLiteral("100%"));
    EXPECT_FALSE(popover.clearFilterRow().isEnabled());
}

TEST_F(ColorFilterPopoverTest, clear_filter_resets_colour_grayscale_and_tolerance_and_stays_open) {
    SearchFilter filter;
    filter.searchGrayscale = true;
    filter.colorTolerance = 25;
    popover.setFilter(filter);
    popover.present(anchor);
    EXPECT_TRUE(popover.grayscaleRow().isChecked());
    EXPECT_EQ(popover.toleranceText(), QStringLiteral("25%"));

    // Created after setFilter and present, so the spy counts the click alone.
    QSignalSpy changes(&popover, &ColorFilterPopover::filterChanged);
    QTest::mouseClick(&popover.clearFilterRow(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(reported().searchColor, std::nullopt);
    EXPECT_FALSE(reported().searchGrayscale);
    EXPECT_DOUBLE_EQ(reported().colorTolerance, 60);
    EXPECT_EQ(popover.toleranceSlider().value(), 60);
    EXPECT_FALSE(popover.clearFilterRow().isEnabled());
    EXPECT_TRUE(popover.isShown());

    QTest::mouseClick(&popover.clearFilterRow(), Qt::LeftButton); // disabled: ignored
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ColorFilterPopoverTest, an_unreadable_colour_shows_no_hue_and_can_be_cleared) {
    SearchFilter filter;
    filter.searchColor = QStringLiteral("not a colour");
    popover.setFilter(filter);
    popover.present(anchor);
    EXPECT_EQ(popover.hueText(), QStringLiteral("—"));
    EXPECT_TRUE(checkedRows().isEmpty());
    // What counts is that a colour is set, not that it can be parsed; otherwise the user could not
    // remove such a filter here.
    EXPECT_TRUE(popover.clearFilterRow().isEnabled());
}

TEST_F(ColorFilterPopoverTest, looks_right_in_light_and_dark) {
    popover.present(anchor);
    QTest::mouseClick(&row(QStringLiteral("Green")), Qt::LeftButton);
    hover(row(QStringLiteral("Yellow")));
    checkLookInLightAndDark(popover.frame(), QStringLiteral("popover-colors"));
}

} // namespace
} // namespace tarvel::test
