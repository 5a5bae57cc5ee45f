#include "browser/content/toolbarresponsivelayout.h"

#include <algorithm>

namespace tarvel::toolbarlayout {

double availableWidth(double boundsWidth, double sidebarToggleInset) {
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
    if (available >= 760)
        return 180 + 60 * (available - 760) / 170;
    return 140 + 40 * (std::max(available, 620.0) - 620) / 140;
}

bool filterLabelsCollapsed(double available, bool currentlyCollapsed) {
    if (available <= 940)
        return true;
    if (available >= 950)
        return false;
    return currentlyCollapsed;
}

double titleVisibility(double available) {
    if (available >= 960)
        return 1;
    if (available >= 950)
        return (available - 950) / 10;
    return 0;
}

double titleLeadingGap(double titleVisibility) { return 2 + 8 * titleVisibility; }

double trailingRoom(double boundsWidth, double sidebarToggleInset) {
    return std::max(0.0, boundsWidth - sidebarToggleInset - toggleSide - groupSpacing - toggleSide - 2 * edgeInset);
}

double trailingGroupWidth(const TrailingGroupWidths &widths, bool withSlider, bool withFilterButtons) {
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
        const double room = trailingRoom(input.boundsWidth, input.sidebarToggleInset);
        result.showSlider = room >= trailingGroupWidth(widths, true, true);
        result.showFilterGroup = room >= trailingGroupWidth(widths, result.showSlider, true);
    }
    return result;
}

} // namespace tarvel::toolbarlayout
