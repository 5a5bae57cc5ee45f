#include "browser/content/toolbarresponsivelayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvel::toolbarlayout {
namespace {

struct WidthCase {
    double available;
    ResponsiveMode mode;
    double searchWidth;
};

class ResponsiveWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ResponsiveWidths, mode_and_search_width_follow_the_available_width) {
    const WidthCase &expected = GetParam();
    EXPECT_EQ(responsiveMode(expected.available), expected.mode);
    EXPECT_DOUBLE_EQ(searchWidth(expected.available), expected.searchWidth);
}

INSTANTIATE_TEST_SUITE_P(Table, ResponsiveWidths,
                         ::testing::Values(WidthCase{1400, ResponsiveMode::full, 240},
                                           WidthCase{930, ResponsiveMode::full, 240},
                                           WidthCase{929.9, ResponsiveMode::compact, 180 + 60 * 169.9 / 170},
                                           WidthCase{845, ResponsiveMode::compact, 210},
                                           WidthCase{760, ResponsiveMode::compact, 180},
                                           WidthCase{759.9, ResponsiveMode::tight, 140 + 40 * 139.9 / 140},
                                           WidthCase{690, ResponsiveMode::tight, 160},
                                           WidthCase{620, ResponsiveMode::tight, 140},
                                           WidthCase{300, ResponsiveMode::tight, 140}));

struct TitleCase {
    double available;
    double visibility;
    double gap;
};

class TitleFade : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFade, the_title_fades_between_950_and_960) {
    const TitleCase &expected = GetParam();
    EXPECT_DOUBLE_EQ(titleVisibility(expected.available), expected.visibility);
    EXPECT_DOUBLE_EQ(titleLeadingGap(titleVisibility(expected.available)), expected.gap);
}

INSTANTIATE_TEST_SUITE_P(Table, TitleFade,
                         ::testing::Values(TitleCase{1200, 1, 10}, TitleCase{960, 1, 10}, TitleCase{955, 0.5, 6},
                                           TitleCase{950, 0, 2}, TitleCase{949, 0, 2}, TitleCase{400, 0, 2}));

TEST(ToolbarResponsiveLayout, labels_collapse_and_expand_with_a_ten_point_hysteresis) {
    struct Step {
        double available;
        bool collapsed;
    };
    bool collapsed = filterLabelsCollapsed(900, false);
    EXPECT_TRUE(collapsed);
    for (const Step step : std::vector<Step>{{945, true}, {950, false}, {945, false}, {941, false}, {940, true},
                                             {949.9, true}, {1200, false}}) {
        collapsed = filterLabelsCollapsed(step.available, collapsed);
        EXPECT_EQ(collapsed, step.collapsed) << "at " << step.available;
    }
}

TEST(ToolbarResponsiveLayout, a_hidden_sidebar_makes_the_toolbar_behave_70_points_narrower) {
    EXPECT_DOUBLE_EQ(availableWidth(1000, collapsedSidebarInset), 930);
    EXPECT_DOUBLE_EQ(availableWidth(1000, toggleInset), 1000);
    EXPECT_DOUBLE_EQ(availableWidth(1000, 0), 1000);
    EXPECT_EQ(responsiveMode(availableWidth(1000, collapsedSidebarInset)), ResponsiveMode::full);
}

struct TightCase {
    double boundsWidth;
    bool showSlider;
    bool showFilterGroup;
    double narrowedSearchWidth = 0; // 0: the search box keeps the width of its curve
};

class TightMode : public ::testing::TestWithParam<TightCase> {};

TEST_P(TightMode, the_slider_goes_first_then_the_search_box_narrows_then_the_filter_buttons_go) {
    PassInput input;
    input.boundsWidth = GetParam().boundsWidth;
    input.filterButtonsExpandedWidth = 3 * 80 + 16;
    const Presentation presentation = present(input);
    // The group: slider 144, three 32-wide buttons with two gaps (112), the search box (140 below 620,
    // 72 at the narrowest); gaps of 8.
    EXPECT_EQ(presentation.showSlider, GetParam().showSlider);
    EXPECT_EQ(presentation.showFilterGroup, GetParam().showFilterGroup);
    EXPECT_TRUE(presentation.collapseFilterLabels);
    const double narrowed = GetParam().narrowedSearchWidth;
    EXPECT_DOUBLE_EQ(presentation.searchWidth, narrowed > 0 ? narrowed : searchWidth(GetParam().boundsWidth));
}

// The room is the width less 16 + 32 + 8 + 32 + 16 = 104.
INSTANTIATE_TEST_SUITE_P(Table, TightMode,
                         ::testing::Values(TightCase{700, true, true}, TightCase{104 + 412, true, true},
                                           TightCase{104 + 411, false, true}, TightCase{104 + 260, false, true},
                                           TightCase{104 + 259, false, true, 139}, TightCase{104 + 192, false, true, 72},
                                           TightCase{104 + 191, false, false}, TightCase{80, false, false}));

TEST(ToolbarResponsiveLayout, compact_and_full_modes_keep_every_control) {
    PassInput input;
    input.boundsWidth = 800;
    input.filterButtonsExpandedWidth = 10'000; // even a group far too wide stays outside tight mode
    const Presentation presentation = present(input);
    EXPECT_TRUE(presentation.showSlider);
    EXPECT_TRUE(presentation.showFilterGroup);
}

TEST(ToolbarResponsiveLayout, presentations_differ_by_the_title_text_alone) {
    PassInput input;
    input.boundsWidth = 1200;
    input.titleText = QStringLiteral("All");
    const Presentation first = present(input);
    EXPECT_EQ(present(input), first);
    input.titleText = QStringLiteral("Favorites");
    EXPECT_NE(present(input), first);
}

// ---- Preview mode ----

struct PreviewCase {
    double boundsWidth;
    double previousLeft;
    double counterWidth;
    double sliderWidth;
};

class PreviewPlacements : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewPlacements, the_navigator_is_centred_when_it_fits_and_never_lies_over_the_slider) {
    const PreviewCase &expected = GetParam();
    // As the toolbar places them: the close button after the sidebar toggle (16 + 32 + 8), the slider
    // ending before the inspector toggle (8 + 32 + 8 from the end); a counter text 36 wide.
    const PreviewPlacement placement =
        placePreviewControls({expected.boundsWidth, 56, expected.boundsWidth - 48, 36});
    EXPECT_DOUBLE_EQ(placement.closeLeft, 56);
    EXPECT_DOUBLE_EQ(placement.previousLeft, expected.previousLeft);
    EXPECT_DOUBLE_EQ(placement.counterWidth, expected.counterWidth);
    EXPECT_DOUBLE_EQ(placement.sliderWidth, expected.sliderWidth);
    EXPECT_DOUBLE_EQ(placement.counterLeft, placement.previousLeft + 32 + 12);
    EXPECT_DOUBLE_EQ(placement.nextLeft, placement.counterLeft + placement.counterWidth + 12);
    EXPECT_DOUBLE_EQ(placement.sliderLeft + placement.sliderWidth, expected.boundsWidth - 48);
    EXPECT_GE(placement.previousLeft, 56 + 32 + 8) << "clear of the close button";
    if (placement.sliderWidth > 0)
        EXPECT_LE(placement.nextLeft + 32 + 8, placement.sliderLeft) << "clear of the slider";
    else
        EXPECT_LE(placement.nextLeft + 32, expected.boundsWidth - 48) << "clear of the inspector toggle";
}

// The room between the close button and the inspector toggle is the width less 144.
INSTANTIATE_TEST_SUITE_P(Table, PreviewPlacements,
                         ::testing::Values(
                             // Centred, the counter in its 60-wide box and the whole slider.
                             PreviewCase{1000, (1000 - 148) / 2.0, 60, 144},
                             // The box narrows to the text so the slider keeps its width; the navigator
                             // moves left of the centre, next to the slider.
                             PreviewCase{440, 440 - 48 - 144 - 8 - 124, 36, 144},
                             // The slider narrows to what the navigator leaves it.
                             PreviewCase{400, 96, 36, 400 - 144 - 124 - 8},
                             // Less than 80 left: the slider goes and the navigator takes the centre again,
                             // as far as the close button lets it.
                             PreviewCase{300, 96, 36, 0}, PreviewCase{340, 108, 36, 0},
                             // Even then too narrow: the counter is cut to the room left between the arrows.
                             PreviewCase{250, 96, 250 - 144 - 88, 0}));

} // namespace
} // namespace tarvel::toolbarlayout
