#pragma once

#include "shell/contentpane.h"
#include "shell/sidebartransition.h"
#include "browser/content/contentfilterdelegate.h"
#include "browser/content/contenttoolbarview.h"
#include "model/searchfilter.h"
#include "model/sidebaritem.h"

#include <QWidget>

#include <array>
#include <functional>

class QSplitter;

namespace tarvel {

class Clock;
class ColorFilterPopover;
class ContentViewController;
class FiltersPopover;
class TagFilterPopover;
class InspectorContainer;
class LibraryManager;
class UserDefaults;
struct AssetGridServices;

// The right-hand side of the main window: the content view (toolbar over the grid) on the left and the
// inspector on the right, with an invisible divider the user can drag. It owns the content view's
// filters and the inspector's width and collapsed state, which are kept in the user defaults:
//   "ContentSplitViewController.inspectorWidth"     the inspector's width (320 when none is stored)
//   "ContentSplitViewController.inspectorCollapsed" whether the inspector is hidden
// A window resize changes the grid's width and keeps the inspector's.
//
// Parts the window's first frame does not show are built later, so that they do not delay it: the
// inspector (given as a factory) when it is first expanded, or else once the window has painted its
// first frame; the filter popovers when one is first opened or asked for.
//
// A main-thread widget.
class ContentSplitViewController final : public QWidget, public ContentPane, public ContentFilterDelegate {
    Q_OBJECT

public:
    static constexpr int gridMinimumWidth = 300;
    static constexpr int inspectorMinimumWidth = 280;
    static constexpr int inspectorMaximumWidth = 600;
    static constexpr double defaultInspectorWidth = 320;
    // Restoring or expanding without animation gives the inspector at most this share of the width.
    static constexpr double inspectorWidthShare = 0.4;
    // Widths at or below this belong to a collapsing or collapsed inspector and are never stored.
    static constexpr int storableWidthThreshold = 50;
    // Below this width the split has not been laid out yet: nothing is restored.
    static constexpr int restorableSplitWidth = 100;

    static const QString inspectorWidthKey;
    static const QString inspectorCollapsedKey;

    ContentSplitViewController(LibraryManager &library, Clock &clock, UserDefaults &defaults,
                               const AssetGridServices &gridServices, QWidget *parent = nullptr);
    ~ContentSplitViewController() override;

    ContentViewController &gridViewController() const { return *m_gridViewController; }
    // The inspector's view; an empty pane until an inspector is put there.
    QWidget &inspectorView() const;
    // Puts `view` in the inspector pane (taking ownership; the view there before is deleted).
    void setInspectorView(QWidget *view);
    // Makes the inspector's view on demand: once, when the inspector is first expanded, or else right
    // after the window's first paint, and put in the pane.
    using InspectorFactory = std::function<QWidget *()>;
    void setInspectorFactory(InspectorFactory factory);
    // Whether a view from the factory is still to be made.
    bool isInspectorViewPending() const { return bool(m_inspectorFactory); }

    // ---- ContentPane ----
    void showSidebarItem(const SidebarItem &item) override;
    // Collapsed or expanded at once, or animated as toggleInspector; an inspector already in the
    // requested state only has its opacity set and nothing is stored.
    void setInspectorCollapsed(bool collapsed, bool animated) override;
    // Hidden: collapsed at once. Shown again: collapsed or expanded as the user's stored choice says.
    void setInspectorHiddenForLibrarySetup(bool hidden, bool animated) override;
    bool isInspectorCollapsed() const override { return m_inspectorCollapsed; }
    void setSidebarToggleInset(double inset) override;
    void showLibrarySetupBeforeFirstShow() override;
    // The content view's parts, then the inspector unless it is collapsed.
    QList<QWidget *> readingOrderRegions() const override;

    // ---- Inspector ----
    // Slides the inspector out or in over 0.25 s; an appearing inspector fades in from 0.12 s on.
    void toggleInspector();
    // Applies the stored width and collapsed state; runs after every show, once the split has a width.
    void restoreInspectorState();
    bool isAnimatingInspectorToggle() const { return m_animatingInspectorToggle; }
    int inspectorWidth() const;
    double inspectorOpacity() const { return m_inspectorOpacity; }
    // The width the inspector lays its content out at while it slides (the stored width).
    double inspectorContentWidth() const;
    QSplitter &splitView() const { return *m_splitter; }

    // ---- Filters ----
    const SearchFilter &searchFilter() const { return m_searchFilter; }
    // Every assignment hands the filter to the content view, reloads it and updates the toolbar badges.
    void setSearchFilter(const SearchFilter &filter);

    // Each made with the first that is asked for or opened.
    TagFilterPopover &tagFilterPopover() const;
    ColorFilterPopover &colorFilterPopover() const;
    FiltersPopover &filtersPopover() const;
    bool hasFilterPopovers() const { return m_tagFilterPopover != nullptr; }
    // Runs when the tag popover's "Manage Tags" was clicked (the popover has closed).
    std::function<void()> onManageTagsRequested;

    // ---- ContentFilterDelegate ----
    // At most one filter popover is open: opening one closes the others, and a popover's toolbar button
    // looks active while it is open.
    void toggleTagFilterPopover(QWidget *anchor) override;
    void toggleColorFilterPopover(QWidget *anchor) override;
    void toggleFiltersPopover(QWidget *anchor) override;
    void clearAllFilters() override;

    // Room for the grid at its minimum: a window at its own minimum width with both panes open must not
    // push the split past its right edge.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // One filter popover as the toggles see it.
    struct FilterPopover {
        ToolbarFilter filter;
        std::function<bool()> isShown;
        std::function<void()> dismiss;
        // Takes the current filter and opens under `anchor`.
        std::function<void(QWidget *anchor)> present;
    };

    void makeFilterPopoversIfNeeded();
    // Writes what a popover shows into the filter.
    template <typename Popover> void connectFilterPopover(Popover &popover, ToolbarFilter filter);
    void toggleFilterPopover(ToolbarFilter filter, QWidget *anchor);
    void setFilterButtonActive(ToolbarFilter filter, bool active);
    // What a user's drag of the divider leaves: a width worth keeping is stored.
    void inspectorDividerMoved();
    void searchFilterDidChange();
    void updateToolbarBadges();
    void buildInspectorView();
    // The split's width once it is on screen; 0 before (a widget never shown has a made-up size).
    int splitWidth() const;
    double storedInspectorWidth() const;
    // The stored width, within the inspector's share of the split and its own limits.
    int expandedInspectorWidth() const;
    void placeInspector(int width);
    void setInspectorOpacity(double opacity);
    // The state the inspector is restored to: the user's stored choice, unless set-up hides it.
    bool restoresInspectorCollapsed() const;
    // Stores the collapsed state, unless the change is set-up's rather than the user's.
    void storeInspectorCollapsed(bool collapsed);
    void collapseAtOnce();
    void expandAtOnce();
    void finishInspectorToggle();
    // The inspector's minimum, given up as far as needed so that the grid keeps its own.
    void applyInspectorMinimumWidth();

    LibraryManager &m_library;
    Clock &m_clock;
    UserDefaults &m_defaults;
    ContentViewController *m_gridViewController;
    InspectorContainer *m_inspectorContainer;
    QSplitter *m_splitter;
    SidebarTransition m_inspectorTransition;
    SidebarItem m_currentItem;
    SearchFilter m_searchFilter;
    InspectorFactory m_inspectorFactory;
    bool m_inspectorBuildScheduled = false;
    // Made on first use.
    TagFilterPopover *m_tagFilterPopover = nullptr;
    ColorFilterPopover *m_colorFilterPopover = nullptr;
    FiltersPopover *m_filtersPopover = nullptr;
    std::array<FilterPopover, 3> m_filterPopovers;
    bool m_inspectorCollapsed = false;
    bool m_inspectorHiddenForLibrarySetup = false;
    // Off while library set-up collapses or restores the inspector.
    bool m_storesInspectorCollapsed = true;
    bool m_animatingInspectorToggle = false;
    double m_inspectorOpacity = 1;
};

} // namespace tarvel
