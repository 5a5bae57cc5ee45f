// The chip row: where each chip goes, how high the row is, and the add chip's look and click.
#include "browser/inspector/addchipview.h"
#include "browser/inspector/flowlayoutview.h"
#include "design/appearance.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <QTest>

namespace tarvel::test {
namespace {

// One row layout with its expected result. sizes and positions run in parallel, one entry per
// view, so both lists must have the same length. The name becomes the test's suffix and may hold
// only letters, digits and underscores, and must be unique.
struct FlowCase {
    const char *name;
    int width; // 0: not laid out yet
    int spacing;
    bool centered;
    QList<QSize> sizes;
    QList<QPoint> positions;
    int height;
};

class FlowLayoutCases : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowLayoutCases, places_each_view_and_takes_the_height_of_its_rows) {
    const FlowCase &c = GetParam();
    FlowLayoutView flow;
    flow.setSpacing(c.spacing);
    flow.setCentered(c.centered);
    // The view starts at its minimum height, so a taller result can only come from the layout call
    // below.
    flow.resize(c.width, FlowLayoutView::minimumContentHeight);
    QList<QWidget *> views;
    for (const QSize &size : c.sizes) {
        auto *view = new QWidget;
        view->setFixedSize(size);
        flow.addArrangedSubview(view);
        views.append(view);
    }
    flow.layoutArrangedSubviews();
    for (qsizetype i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i]->pos(), c.positions[i]) << "view " << i;
        // Layout moves views but never resizes them: even the 150 wide view in a 100 wide row
        // keeps its width.
        EXPECT_EQ(views[i]->size(), c.sizes[i]) << "view " << i << " keeps its own size";
    }
    EXPECT_EQ(flow.height(), c.height);
}

// A view wraps when its right edge would pass the width. In third_wraps it would end at
// 40+2+40+2+30 = 114, so it goes to y = 26+2 = 28 and the height is 28+26 = 54. A sum of exactly
// 100 stays. A row is as high as its tallest view: 30+4 puts the next one at 34. At width 0 the
// limit is 200: 120+2+79 = 201 wraps, 79+2+119 = 200 fits. Centring gives (100-40)/2 = 30, and
// (100-120)/2 = -10 for a view wider than the row.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowLayoutCases,
    ::testing::Values(
        FlowCase{"third_wraps", 100, 2, false, {{40, 26}, {40, 26}, {30, 26}}, {{0, 0}, {42, 0}, {0, 28}}, 54},
        FlowCase{"exact_fit_stays", 100, 2, false, {{49, 26}, {49, 26}}, {{0, 0}, {51, 0}}, 26},
        FlowCase{"one_point_more_wraps", 100, 2, false, {{49, 26}, {50, 26}}, {{0, 0}, {0, 28}}, 54},
        FlowCase{"wider_than_the_view_sits_alone", 100, 2, false, {{150, 26}, {20, 26}}, {{0, 0}, {0, 28}}, 54},
        FlowCase{"rows_share_their_top", 100, 4, false, {{20, 10}, {20, 30}, {90, 12}}, {{0, 0}, {24, 0}, {0, 34}}, 46},
        FlowCase{"unlaid_view_wraps_at_200", 0, 2, false, {{120, 26}, {79, 26}, {119, 26}}, {{0, 0}, {0, 28}, {81, 28}}, 54},
        FlowCase{"centered_rows", 100, 2, true, {{40, 26}, {120, 26}}, {{30, 0}, {-10, 28}}, 54},
        FlowCase{"empty_is_twenty_high", 100, 2, false, {}, {}, FlowLayoutView::minimumContentHeight}),
    [](const ::testing::TestParamInfo<FlowCase> &info) { return std::string(info.param.name); });

TEST(FlowLayoutViewTest, removing_every_view_sets_the_height_back_and_a_wider_view_rewraps) {
    FlowLayoutView flow;
    flow.setSpacing(2);
    flow.resize(100, 20);
    // Qt holds back the resize event of a hidden widget until it is shown, so the view must be
    // visible for the later resize to take effect at once.
    flow.show();
    for (int i = 0; i < 3; ++i) {
        auto *view = new QWidget;
        view->setFixedSize(40, 26);
        flow.addArrangedSubview(view);
    }
    flow.layoutArrangedSubviews();
    // Two views take 40+2+40 = 82 of 100 and the third wraps, which gives 26+2+26.
    EXPECT_EQ(flow.height(), 54);
    flow.resize(200, flow.height()); // the chips rewrap when the inspector widens
    // All three now need 3*40+2*2 = 124 and fit one row, with no explicit layout call.
    EXPECT_EQ(flow.height(), 26);
    flow.removeAllArrangedSubviews();
    EXPECT_EQ(flow.height(), FlowLayoutView::minimumContentHeight);
    EXPECT_TRUE(flow.arrangedSubviews().isEmpty());
    // The removed views must also stop being children, or they would go on being drawn in the
    // emptied row.
    EXPECT_TRUE(flow.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST(AddChipViewTest, is_26_square_follows_hover_and_theme_and_reports_clicks) {
    AddChipView chip;
    chip.show();
    EXPECT_EQ(chip.size(), QSize(26, 26));
    // The appearance is shared by the whole process, so the mode is set before an icon name is
    // compared, and it is put back to light further down.
    Appearance::shared().setMode(AppearanceMode::light);
    EXPECT_EQ(chip.iconName(), QStringLiteral("light_add_default"));
    chip.setHovered(true);
    EXPECT_EQ(chip.iconName(), QStringLiteral("light_add_hover"));
    Appearance::shared().setMode(AppearanceMode::dark);
    // The theme changes while the chip is hovered: the icon must follow the theme and still keep
    // its hover form.
    EXPECT_EQ(chip.iconName(), QStringLiteral("dark_add_hover"));
    Appearance::shared().setMode(AppearanceMode::light);
    QSignalSpy clicks(&chip, &AddChipView::clicked);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(&chip, Qt::RightButton);
    // The spy counts from its creation, so a count that is still 1 means the right click added
    // nothing.
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace tarvel::test
