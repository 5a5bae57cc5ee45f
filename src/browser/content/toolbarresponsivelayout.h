#pragma once

#include <QString>

// How the content toolbar adapts to its width: plain computation over numbers, shared by the toolbar
// and its tests. "Available width" is the toolbar's width less the extra leading room the sidebar
// toggle takes when the sidebar is hidden (the toolbar then behaves as if it were that much narrower).
namespace tarvel::toolbarlayout {

enum class ResponsiveMode { full, compact, tight };

inline constexpr double toolbarHeight = 48;
inline constexpr double toggleSide = 32;
inline constexpr double toggleInset = 16;         // the sidebar toggle's usual leading inset
inline constexpr double collapsedSidebarInset = 86; // room for the window's own buttons
inline constexpr double edgeInset = 8;            // the inspector toggle from the trailing edge
inline constexpr double groupSpacing = 8;
inline constexpr double searchBoxHeight = 32;
inline constexpr double sliderWidth = 144;
inline constexpr double filterIconWidth = 32;     // a filter button showing its icon only
// The narrowest search box: its icon and the first letters of its text. In tight mode the box narrows this
// far before the filter buttons are dropped, so that with both panes open in the smallest window the
// keyboard still has a way to filter.
inline constexpr double minimumSearchWidth = 72;

double availableWidth(double boundsWidth, double sidebarToggleInset);
ResponsiveMode responsiveMode(double available);
// 240 at full width, narrowing to 180 at 760 and to 140 at 620 and below.
double searchWidth(double available);
// Collapsed at 940 and below, expanded at 950 and above; in between the current state holds.
bool filterLabelsCollapsed(double available, bool currentlyCollapsed);
// 1 from 960, fading to 0 at 950.
double titleVisibility(double available);
// The gap between the sidebar toggle and the title: 2 for a hidden title, 10 for a shown one.
double titleLeadingGap(double titleVisibility);

// What the trailing group needs in tight mode: the widths of its parts as they would be shown.
struct TrailingGroupWidths {
    double slider = sliderWidth;
    double filterButtons = 0; // the three buttons together
    double search = 0;
};
// The room the trailing group has: the toolbar's width less the leading toggle and its inset, the
// inspector toggle and the gaps around them; never negative.
double trailingRoom(double boundsWidth, double sidebarToggleInset);
// The fitting width of the group with or without the slider and the filter buttons.
double trailingGroupWidth(const TrailingGroupWidths &widths, bool withSlider, bool withFilterButtons);

// The result of one responsive pass.
struct Presentation {
    double searchWidth = 0;
    double titleVisibility = 0;
    double filterLabelVisibility = 0;
    bool showSlider = true;
    bool showFilterGroup = true;
    bool collapseFilterLabels = false;
    bool useGlassControls = false;
    QString titleText;

    bool operator==(const Presentation &) const = default;
};

struct PassInput {
    double boundsWidth = 0;
    double sidebarToggleInset = toggleInset;
    bool currentlyCollapsed = false;
    bool useGlassControls = false;
    QString titleText;
    // The three filter buttons' widths with and without their titles, side by side with the gaps
    // between them.
    double filterButtonsExpandedWidth = 0;
    double filterButtonsCollapsedWidth = 3 * filterIconWidth + 2 * groupSpacing;
};

// One responsive pass: the search width, the title's fade, the labels' state and, in tight mode,
// whether the slider and then the filter buttons still fit (the search box always stays). Where the
// filter buttons fit only beside a narrower search box, the box narrows (to `minimumSearchWidth` at the
// least) and the buttons stay.
Presentation present(const PassInput &input);

// ---- Preview mode ----

inline constexpr double previewNavigatorSpacing = 12;    // between the arrows and the counter
inline constexpr double previewCounterMinimumWidth = 60; // the counter's box while room is plenty
inline constexpr double previewSliderMinimumWidth = 80;  // a narrower zoom slider is dropped

// Where the preview's controls go. The close button follows the sidebar toggle and the zoom slider ends
// at the inspector toggle; between them the navigator (previous, counter, next) is centred on the whole
// toolbar when it fits there, else moved as little as it must into the room between the two. When room
// is short the counter's box first narrows to its text, then the slider narrows and at last is dropped,
// and only then is the counter's text cut.
struct PreviewPlacementInput {
    double boundsWidth = 0;
    double leadingEdge = 0;  // where the close button begins
    double trailingEdge = 0; // where the slider must end
    double counterTextWidth = 0;
};

struct PreviewPlacement {
    double closeLeft = 0;
    double previousLeft = 0;
    double counterLeft = 0;
    double counterWidth = 0;
    double nextLeft = 0;
    double sliderLeft = 0;
    double sliderWidth = 0; // 0: no room for the slider, which is hidden

    bool operator==(const PreviewPlacement &) const = default;
};

PreviewPlacement placePreviewControls(const PreviewPlacementInput &input);

} // namespace tarvel::toolbarlayout
