/*
 * Computes the content toolbar's layout from plain numbers and keeps no state between calls.
 * present() turns the raw width into the available width, derives the search width, title fade and
 * label state from it, and in tight mode also checks which trailing parts fit. The caller has to
 * hand the last collapseFilterLabels back as currentlyCollapsed, or the labels lose their memory
 * between passes. placePreviewControls() works apart from that chain, on edges the caller
 * supplies.
 */
#include "browser/content/toolbarresponsivelayout.h"

#include <algorithm>

namespace tarvel::toolbarlayout {

double availableWidth(double boundsWidth, double sidebarToggleInset) {
    // Only the inset beyond the usual 16 counts: a width of 1000 with an inset of 86 gives 930,
    // while an inset below 16 adds nothing.
    return boundsWidth - std::max(sidebarToggleInset - toggleInset, 0.0);
}

ResponsiveMode responsiveMode(double available) {
    if (available < 760)
        return ResponsiveMode::tight;
    if (available < 930)
        return ResponsiveMode::compact;
    return ResponsiveMode::full;
}

double searchWidth(double available) {
    if (available >= 930)
        return 240;
    // Meets both neighbouring ranges without a jump, 180 at 760 and 240 at 930; 845 gives 210.
    if (available >= 760)
        return 180 + 60 * (available - 760) / 170;
    // The floor of 620 keeps narrower toolbars at 140; 690 gives 160.
    return 140 + 40 * (std::max(available, 620.0) - 620) / 140;
}

bool filterLabelsCollapsed(double available, bool currentlyCollapsed) {
    if (available <= 940)
        return true;
    if (available >= 950)
        return false;
    // The band between the two limits stops the labels from flipping back and forth while the
    // width hovers around one value.
    return currentlyCollapsed;
}

double titleVisibility(double available) {
    if (available >= 960)
        return 1;
    // The fade begins at 950, where the labels are sure to be expanded; 955 gives 0.5.
    if (available >= 950)
        return (available - 950) / 10;
    return 0;
}

double titleLeadingGap(double titleVisibility) { return 2 + 8 * titleVisibility; }

double trailingRoom(double boundsWidth, double sidebarToggleInset) {
    return std::max(0.0, boundsWidth - sidebarToggleInset - toggleSide - groupSpacing - toggleSide - 2 * edgeInset);
}

double trailingGroupWidth(const TrailingGroupWidths &widths, bool withSlider, bool withFilterButtons) {
    // The search box brings no gap of its own; each further part adds its width and one gap.
    double width = widths.search;
    if (withFilterButtons)
        width += widths.filterButtons + groupSpacing;
    if (withSlider)
        width += widths.slider + groupSpacing;
    return width;
}

Presentation present(const PassInput &input) {
    const double available = availableWidth(input.boundsWidth, input.sidebarToggleInset);
    Presentation result;
    result.collapseFilterLabels = filterLabelsCollapsed(available, input.currentlyCollapsed);
    result.searchWidth = searchWidth(available);
    result.titleVisibility = titleVisibility(available);
    result.filterLabelVisibility = result.collapseFilterLabels ? 0 : 1;
    result.useGlassControls = input.useGlassControls;
    result.titleText = input.titleText;
    if (responsiveMode(available) == ResponsiveMode::tight) {
        const TrailingGroupWidths widths{sliderWidth,
                                         result.collapseFilterLabels ? input.filterButtonsCollapsedWidth
                                                                     : input.filterButtonsExpandedWidth,
                                         result.searchWidth};
        // Takes the raw width because trailingRoom() subtracts the whole inset itself; the
        // available width would count part of it twice.
        const double room = trailingRoom(input.boundsWidth, input.sidebarToggleInset);
        // The slider goes first, and the next test counts it only if it stayed. With a search
        // width of 140 and buttons of 112, all three need 412, and 260 without the slider.
        result.showSlider = room >= trailingGroupWidth(widths, true, true);
        result.showFilterGroup = room >= trailingGroupWidth(widths, result.showSlider, true);
        if (!result.showFilterGroup) {
            // A search width of 0 leaves what the box could have. A room of 220 with buttons of
            // 112 gives 100, so they stay; a room of 180 gives 60, so they go and the box keeps
            // its earlier width.
            const double narrowedSearch = room - trailingGroupWidth({sliderWidth, widths.filterButtons, 0}, false, true);
            if (narrowedSearch >= minimumSearchWidth) {
                result.searchWidth = narrowedSearch;
                result.showFilterGroup = true;
            }
        }
    }
    return result;
}

PreviewPlacement placePreviewControls(const PreviewPlacementInput &input) {
    PreviewPlacement result;
    result.closeLeft = input.leadingEdge;
    const double roomLeft = input.leadingEdge + toggleSide + groupSpacing;
    const double room = std::max(0.0, input.trailingEdge - roomLeft);
    const double arrowsWidth = 2 * (toggleSide + previewNavigatorSpacing);
    // What the slider may take beside a navigator whose counter is `counterWidth` wide.
    const auto sliderRoom = [&](double counterWidth) {
        // Can be negative in a small room; the minimum width test below turns that into 0.
        return std::min(sliderWidth, room - arrowsWidth - counterWidth - groupSpacing);
    };
    result.counterWidth = std::max(previewCounterMinimumWidth, input.counterTextWidth);
    // With a text width of 40, a room of 300 fits the 60 box and the full slider; at 290 the
    // slider would get 134, so the counter drops to 40 and the slider keeps 144.
    if (sliderRoom(result.counterWidth) < sliderWidth)
        result.counterWidth = input.counterTextWidth;
    result.sliderWidth = sliderRoom(result.counterWidth) >= previewSliderMinimumWidth ? sliderRoom(result.counterWidth) : 0;
    // Without the slider its gap is free too, and the text is cut only when the arrows leave less
    // than it needs.
    if (result.sliderWidth == 0)
        result.counterWidth = std::clamp(room - arrowsWidth, 0.0, result.counterWidth);
    result.sliderLeft = input.trailingEdge - result.sliderWidth;

    const double navigatorWidth = arrowsWidth + result.counterWidth;
    const double roomRight = result.sliderWidth > 0 ? result.sliderLeft - groupSpacing : input.trailingEdge;
    const double centred = (input.boundsWidth - navigatorWidth) / 2;
    // The outer max makes the left limit win, so a navigator too wide for the room runs over on
    // the right and not onto the close button.
    result.previousLeft = std::max(roomLeft, std::min(centred, roomRight - navigatorWidth));
    result.counterLeft = result.previousLeft + toggleSide + previewNavigatorSpacing;
    result.nextLeft = result.counterLeft + result.counterWidth + previewNavigatorSpacing;
    return result;
}

} // namespace tarvel::toolbarlayout
