#pragma once

class QWidget;

namespace tarvel {

// What the content view asks of the owner of its filters (the content split view): the toolbar's
// filter buttons open and close their popovers, and the grid's "Clear filters" empties every filter.
class ContentFilterDelegate {
public:
    virtual ~ContentFilterDelegate() = default;

    // Opens the popover under `anchor` (the button clicked), or closes it when it is open; the other
    // filter popovers close first.
    virtual void toggleTagFilterPopover(QWidget *anchor) = 0;
    virtual void toggleColorFilterPopover(QWidget *anchor) = 0;
    virtual void toggleFiltersPopover(QWidget *anchor) = 0;
    // Closes the popovers and resets every filter.
    virtual void clearAllFilters() = 0;

protected:
    ContentFilterDelegate() = default;
};

} // namespace tarvel
