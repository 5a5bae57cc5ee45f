/*
 * Lays the content grid and the inspector side by side in a splitter, and owns the inspector's
 * width, open or closed state and slide as well as the one search filter shared by three popovers.
 * The inspector's width and state are read from the user defaults once the window has laid the
 * split out, and written back on a toggle or a divider drag. Its real view comes from a factory
 * that runs once, at the latest when the pane is first opened. Filter changes all pass through
 * setSearchFilter, which hands the filter to the grid and recounts the toolbar's badges. The
 * popovers are made together on first use and reached through a table of callbacks indexed by
 * toolbar filter.
 */
#include "browser/content/contentsplitviewcontroller.h"

#include "browser/content/contentviewcontroller.h"
#include "browser/content/filterbadgecounts.h"
#include "browser/content/inspectorcontainer.h"
#include "browser/popovers/colorfilterpopover.h"
#include "browser/popovers/filterspopover.h"
#include "browser/popovers/tagfilterpopover.h"
#include "design/controlpainting.h"
#include "design/design.h"
#include "design/widgetopacity.h"
#include "platform/userdefaults.h"
#include "shell/firstpaintwatch.h"

#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvel {

// Both strings name saved settings: changing one makes the value a user already has unreachable.
const QString ContentSplitViewController::inspectorWidthKey =
    QStringLiteral("ContentSplitViewController.inspectorWidth");
const QString ContentSplitViewController::inspectorCollapsedKey =
    QStringLiteral("ContentSplitViewController.inspectorCollapsed");

namespace {

// The divider takes one pixel and draws the hairline between the grid and the inspector, in the colour
// of the other hairlines (the toolbar's lower edge, the sidebar's edge).
class HairlineDividerHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override {
        // The hairline colour is translucent: laid over the page, as it is everywhere else.
        QPainter painter(this);
        painter.fillRect(rect(), colors::pageBackground().resolve());
        painting::fillRectInBands(painter, rect(), colors::borderSubtle().resolve());
    }
};

// QSplitter makes its handles through the virtual createHandle, so a handle of one's own needs a
// subclass of the splitter too.
class HairlineDividerSplitView final : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override { return new HairlineDividerHandle(orientation(), this); }
};

} // namespace

ContentSplitViewController::ContentSplitViewController(LibraryManager &library, Clock &clock, UserDefaults &defaults,
                                                       const AssetGridServices &gridServices, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_clock(clock)
    , m_defaults(defaults)
    , m_gridViewController(new ContentViewController(library, clock, defaults, gridServices))
    , m_inspectorContainer(new InspectorContainer)
    , m_splitter(new HairlineDividerSplitView(Qt::Horizontal))
    , m_inspectorTransition(clock) {
    setObjectName(QStringLiteral("ContentSplitView"));
    // The toolbar's filter buttons and the grid's "Clear filters" come back to this object through
    // the delegate.
    m_gridViewController->setFilterDelegate(this);
    m_inspectorContainer->setView(new QWidget);

    m_splitter->setHandleWidth(1);
    m_splitter->setOpaqueResize(true);
    m_splitter->addWidget(m_gridViewController);
    m_splitter->addWidget(m_inspectorContainer);
    m_gridViewController->setMinimumWidth(gridMinimumWidth);
    applyInspectorMinimumWidth();
    m_inspectorContainer->setMaximumWidth(inspectorMaximumWidth);
    // The grid cannot be dragged shut but the inspector can; inspectorDividerMoved then sees a
    // width of 0.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, true);
    // A window resize goes to the grid; the inspector keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_inspectorContainer->setContentWidth(storedInspectorWidth());
    // QSplitter emits this for a moved handle, not for setSizes, so the widths set by
    // placeInspector are not taken for the user's.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { inspectorDividerMoved(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

ContentSplitViewController::~ContentSplitViewController() = default;

QWidget &ContentSplitViewController::inspectorView() const { return *m_inspectorContainer->view(); }

// Drops a factory still waiting, or a later buildInspectorView would replace the view given here.
void ContentSplitViewController::setInspectorView(QWidget *view) {
    m_inspectorFactory = nullptr;
    m_inspectorContainer->setView(view);
}

void ContentSplitViewController::setInspectorFactory(InspectorFactory factory) {
    m_inspectorFactory = std::move(factory);
}

// Safe to call before every expansion: std::exchange empties the member before the factory runs,
// so the factory runs once and later calls do nothing.
void ContentSplitViewController::buildInspectorView() {
    if (m_inspectorFactory)
        setInspectorView(std::exchange(m_inspectorFactory, nullptr)());
}

// ---- ContentPane ----

void ContentSplitViewController::showSidebarItem(const SidebarItem &item) {
    m_currentItem = item;
    m_gridViewController->showSidebarItem(item);
}

void ContentSplitViewController::setSidebarToggleInset(double inset) {
    m_gridViewController->setSidebarToggleInset(inset);
}

void ContentSplitViewController::showLibrarySetupBeforeFirstShow() {
    m_gridViewController->showLibrarySetupBeforeFirstShow();
}

// The inspector comes after the grid's regions, and only when it is both marked open and has some
// width. The flag flips at the start of a slide, so either test alone would be wrong for part of
// it: a pane sliding shut still has width, one sliding open starts with none.
QList<QWidget *> ContentSplitViewController::readingOrderRegions() const {
    QList<QWidget *> regions = m_gridViewController->readingOrderRegions();
    if (!m_inspectorCollapsed && inspectorWidth() > 0)
        regions.append(m_inspectorContainer);
    return regions;
}

// ---- Inspector ----

double ContentSplitViewController::storedInspectorWidth() const {
    // A stored value of 0 or less counts as no choice, and the default width is used.
    const double stored = m_defaults.number(inspectorWidthKey);
    return stored > 0 ? stored : defaultInspectorWidth;
}

double ContentSplitViewController::inspectorContentWidth() const { return m_inspectorContainer->contentWidth(); }

// Gives 0 while the splitter is not on screen, whatever its geometry says; the callers take that
// as "not laid out yet" and leave the pane's size alone.
int ContentSplitViewController::splitWidth() const { return m_splitter->isVisible() ? m_splitter->width() : 0; }

int ContentSplitViewController::inspectorWidth() const { return m_splitter->sizes().value(1); }

// The smaller of the stored width and the inspector's share of the split, rounded and then held
// between the minimum and maximum. If the share comes to 250.4 and 300 is stored, the result is
// 250, provided the limits allow it. The limits win last, so a narrow split can give the inspector
// more than its share.
int ContentSplitViewController::expandedInspectorWidth() const {
    const double share = inspectorWidthShare * splitWidth();
    const double width = std::min(share, storedInspectorWidth());
    return std::clamp(int(std::lround(width)), inspectorMinimumWidth, inspectorMaximumWidth);
}

// The two sizes must add up to the splitter's width less the handle, or QSplitter spreads the
// difference over both panes. In a splitter 1001 wide with a handle of 1, a width of 250 gives 750
// and 250. A width of 0 collapses the inspector pane.
void ContentSplitViewController::placeInspector(int width) {
    const int available = m_splitter->width() - m_splitter->handleWidth();
    m_splitter->setSizes({std::max(available - width, 0), width});
}

void ContentSplitViewController::setInspectorOpacity(double opacity) {
    m_inspectorOpacity = opacity;
    setWidgetOpacity(*m_inspectorContainer, opacity);
}

// Brings the pane to its saved state without sliding and without writing to the defaults. It runs
// after every show, and does nothing while the split is too narrow to give a meaningful width.
void ContentSplitViewController::restoreInspectorState() {
    if (splitWidth() <= restorableSplitWidth)
        return;
    m_inspectorContainer->setContentWidth(storedInspectorWidth());
    if (restoresInspectorCollapsed()) {
        m_inspectorCollapsed = true;
        placeInspector(0);
        setInspectorOpacity(0);
    } else {
        buildInspectorView();
        m_inspectorCollapsed = false;
        setInspectorOpacity(1);
        placeInspector(expandedInspectorWidth());
    }
}

// Past the first test the requested state is the opposite of the current one, which is why the
// animated case can simply toggle. When the state already matches, only the opacity is put right.
void ContentSplitViewController::setInspectorCollapsed(bool collapsed, bool animated) {
    if (collapsed == m_inspectorCollapsed) {
        setInspectorOpacity(collapsed ? 0 : 1);
        return;
    }
    if (animated) {
        toggleInspector();
        return;
    }
    m_inspectorTransition.start(collapsed, {}); // a slide still running no longer moves the pane
    // The slide replaced above no longer reaches finishInspectorToggle, so its flag and the
    // container's sliding state are reset here; otherwise divider drags and resizes would go on
    // being ignored.
    m_animatingInspectorToggle = false;
    m_inspectorContainer->setSliding(false);
    if (collapsed)
        collapseAtOnce();
    else
        expandAtOnce();
}

// Hides the inspector during library setup without losing what the user chose. With a stored
// choice of open, hiding collapses the pane while the stored value stays false, and the later call
// with false reads it and opens the pane again. The flag must be set first, since
// restoresInspectorCollapsed reads it.
void ContentSplitViewController::setInspectorHiddenForLibrarySetup(bool hidden, bool animated) {
    m_inspectorHiddenForLibrarySetup = hidden;
    // Lasts until this method returns. That also covers an animated change, because
    // toggleInspector stores the state before its slide starts and not when it ends.
    const QScopedValueRollback keepUsersChoice(m_storesInspectorCollapsed, false);
    setInspectorCollapsed(restoresInspectorCollapsed(), animated);
}

bool ContentSplitViewController::restoresInspectorCollapsed() const {
    return m_inspectorHiddenForLibrarySetup || m_defaults.boolean(inspectorCollapsedKey);
}

void ContentSplitViewController::storeInspectorCollapsed(bool collapsed) {
    if (m_storesInspectorCollapsed)
        m_defaults.set(inspectorCollapsedKey, collapsed);
}

void ContentSplitViewController::collapseAtOnce() {
    // The width has to be read before the pane is placed at 0. A width at or below the threshold
    // is not worth returning to and leaves the stored one as it was.
    if (inspectorWidth() > storableWidthThreshold)
        m_defaults.set(inspectorWidthKey, double(inspectorWidth()));
    m_inspectorContainer->setContentWidth(storedInspectorWidth());
    storeInspectorCollapsed(true);
    m_inspectorCollapsed = true;
    placeInspector(0);
    setInspectorOpacity(0);
}

// Before the window is shown splitWidth() is 0, so only the state is set here and
// restoreInspectorState places the pane after the show.
void ContentSplitViewController::expandAtOnce() {
    buildInspectorView();
    storeInspectorCollapsed(false);
    m_inspectorCollapsed = false;
    // A slide that was cut short may have left the minimum at 0.
    applyInspectorMinimumWidth();
    setInspectorOpacity(1);
    m_inspectorContainer->setContentWidth(storedInspectorWidth());
    if (splitWidth() > restorableSplitWidth)
        placeInspector(expandedInspectorWidth());
}

// Flips and stores the state at once, then lets the transition's frames move the pane. Code that
// reads m_inspectorCollapsed during the slide therefore sees the state being moved to, not the one
// on screen.
void ContentSplitViewController::toggleInspector() {
    if (splitWidth() <= 0)
        return;
    const bool expanding = m_inspectorCollapsed;
    m_animatingInspectorToggle = true;
    m_inspectorContainer->setSliding(true);
    // The pane passes through widths below its minimum while it slides.
    m_inspectorContainer->setMinimumWidth(0);
    if (expanding) {
        buildInspectorView();
        storeInspectorCollapsed(false);
        m_inspectorCollapsed = false;
        setInspectorOpacity(0);
        m_inspectorContainer->setContentWidth(storedInspectorWidth());
        // Fixed for the whole slide; each frame scales it, so a target of 240 at a width fraction
        // of 0.5 places the pane at 120.
        const int target = expandedInspectorWidth();
        m_inspectorTransition.start(true, [this, target](const SidebarFrame &frame) {
            placeInspector(int(std::lround(target * frame.widthFraction)));
            setInspectorOpacity(frame.opacity);
            // The flag is cleared by finishInspectorToggle, so the finish runs once even if
            // further frames arrive after the pane has settled.
            if (frame.paneSettled && m_animatingInspectorToggle)
                finishInspectorToggle();
        });
        return;
    }
    // Taken before the first frame: it is both the width to store and the one the closing frames
    // scale down.
    const int startWidth = inspectorWidth();
    if (startWidth > storableWidthThreshold)
        m_defaults.set(inspectorWidthKey, double(startWidth));
    m_inspectorContainer->setContentWidth(storedInspectorWidth());
    storeInspectorCollapsed(true);
    m_inspectorCollapsed = true;
    m_inspectorTransition.start(false, [this, startWidth](const SidebarFrame &frame) {
        placeInspector(int(std::lround(startWidth * frame.widthFraction)));
        setInspectorOpacity(frame.opacity);
        if (frame.paneSettled && m_animatingInspectorToggle) {
            setInspectorOpacity(0);
            finishInspectorToggle();
        }
    });
}

// Only an open pane gets its minimum back here; a closed one gets it at the next resize or
// expansion.
void ContentSplitViewController::finishInspectorToggle() {
    m_animatingInspectorToggle = false;
    m_inspectorContainer->setSliding(false);
    if (!m_inspectorCollapsed)
        applyInspectorMinimumWidth();
}

// The inspector's minimum gives way when the window cannot hold both panes. With a full minimum of
// 200, room for 500 gives 200, room for 150 gives 150, and a negative room gives 0, so the grid
// keeps its own minimum.
void ContentSplitViewController::applyInspectorMinimumWidth() {
    const int room = width() - gridMinimumWidth - m_splitter->handleWidth();
    m_inspectorContainer->setMinimumWidth(std::clamp(room, 0, inspectorMinimumWidth));
}

// The width leaves the inspector out, so that an open inspector does not keep the window from
// being made narrower; applyInspectorMinimumWidth gives up the pane's minimum to match.
QSize ContentSplitViewController::minimumSizeHint() const {
    return {gridMinimumWidth + m_splitter->handleWidth(), QWidget::minimumSizeHint().height()};
}

void ContentSplitViewController::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // While it slides the inspector has no minimum at all.
    if (!m_animatingInspectorToggle)
        applyInspectorMinimumWidth();
}

void ContentSplitViewController::inspectorDividerMoved() {
    // A width met in the middle of a slide is a passing one and must not be stored as the user's.
    if (m_animatingInspectorToggle)
        return;
    const int width = inspectorWidth();
    // Comes before the threshold test, so that even a sliver dragged open shows the real view.
    if (width > 0)
        buildInspectorView();
    if (width == 0) {
        // Dragged shut: hidden, but the width and state kept from before stay as they were.
        m_inspectorCollapsed = true;
        return;
    }
    // Between 1 and the threshold neither the stored width nor the collapsed state changes; the
    // drag counts once it goes beyond.
    if (width <= storableWidthThreshold)
        return;
    m_defaults.set(inspectorWidthKey, double(width));
    storeInspectorCollapsed(false);
    m_inspectorCollapsed = false;
    setInspectorOpacity(1);
    m_inspectorContainer->setContentWidth(width);
}

void ContentSplitViewController::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_inspectorFactory && !m_inspectorBuildScheduled) {
        // A widget can be shown again before the first paint has come; this keeps the build from
        // being scheduled twice.
        m_inspectorBuildScheduled = true;
        // An inspector restored expanded is in the first frame; a collapsed one is made once that frame
        // is on screen, so that it is ready when first expanded.
        if (restoresInspectorCollapsed())
            FirstPaintWatch::afterFirstPaint(*window(), [self = QPointer<ContentSplitViewController>(this)] {
                // The controller may be gone by the time the frame is painted. If the pane was
                // expanded meanwhile, the factory is already used up and the call does nothing.
                if (self)
                    self->buildInspectorView();
            });
        else
            buildInspectorView();
    }
    // Once the window has laid the split out.
    QTimer::singleShot(0, this, [this] { restoreInspectorState(); });
}

// ---- Filters ----

void ContentSplitViewController::setSearchFilter(const SearchFilter &filter) {
    m_searchFilter = filter;
    searchFilterDidChange();
}

void ContentSplitViewController::searchFilterDidChange() {
    // The typed search stays in force: the filter's own query is never set from the toolbar.
    m_gridViewController->setFilter(m_searchFilter);
    updateToolbarBadges();
}

void ContentSplitViewController::updateToolbarBadges() {
    const FilterBadgeCounts counts = FilterBadgeCounts::of(m_searchFilter);
    ContentToolbarView &toolbar = m_gridViewController->toolbarView();
    toolbar.setBadgeCount(ToolbarFilter::tags, counts.tags);
    toolbar.setBadgeCount(ToolbarFilter::colors, counts.colors);
    toolbar.setBadgeCount(ToolbarFilter::filters, counts.filters);
}

// ---- Filter popovers ----

TagFilterPopover &ContentSplitViewController::tagFilterPopover() const {
    // Asking for one popover makes all three.
    const_cast<ContentSplitViewController *>(this)->makeFilterPopoversIfNeeded();
    return *m_tagFilterPopover;
}

ColorFilterPopover &ContentSplitViewController::colorFilterPopover() const {
    const_cast<ContentSplitViewController *>(this)->makeFilterPopoversIfNeeded();
    return *m_colorFilterPopover;
}

FiltersPopover &ContentSplitViewController::filtersPopover() const {
    const_cast<ContentSplitViewController *>(this)->makeFilterPopoversIfNeeded();
    return *m_filtersPopover;
}

// All three are made together because toggleFilterPopover and clearAllFilters call into every
// entry of the table, and calling an empty std::function throws.
void ContentSplitViewController::makeFilterPopoversIfNeeded() {
    if (hasFilterPopovers())
        return;
    m_tagFilterPopover = new TagFilterPopover(m_library, this);
    m_colorFilterPopover = new ColorFilterPopover(m_clock, this);
    m_filtersPopover = new FiltersPopover(this);
    connectFilterPopover(*m_tagFilterPopover, ToolbarFilter::tags);
    connectFilterPopover(*m_colorFilterPopover, ToolbarFilter::colors);
    connectFilterPopover(*m_filtersPopover, ToolbarFilter::filters);
    connect(m_tagFilterPopover, &TagFilterPopover::manageTagsRequested, this, [this] {
        if (onManageTagsRequested)
            onManageTagsRequested();
    });
}

// Wraps a popover of any of the three types in the same set of callbacks, so that toggling and
// clearing need not know the type. The callbacks hold the popover by reference, so it must live as
// long as its table entry is used.
template <typename Popover> void ContentSplitViewController::connectFilterPopover(Popover &popover, ToolbarFilter filter) {
    connect(&popover, &Popover::filterChanged, this, [this, &popover] {
        // The popover writes its part into a copy of the current filter, so whatever it does not
        // touch, such as the other popovers' choices, is carried over.
        SearchFilter changed = m_searchFilter;
        popover.applyTo(changed);
        setSearchFilter(changed);
    });
    // Turns the button off also when the popover closes by itself and not through its button.
    connect(&popover, &Popover::closed, this, [this, filter] { setFilterButtonActive(filter, false); });
    // The enum's value is the index, here and in toggleFilterPopover, so a new toolbar filter
    // needs a slot of its own and a call that fills it.
    m_filterPopovers[size_t(filter)] = FilterPopover{
        filter,
        [&popover] { return popover.isShown(); },
        [&popover] { popover.dismiss(); },
        [this, &popover](QWidget *anchor) {
            // Loaded at each opening, since the filter may have changed while the popover was
            // closed; clearAllFilters, for one, does not tell the popovers.
            popover.setFilter(m_searchFilter);
            popover.present(anchor);
        },
    };
}

void ContentSplitViewController::setFilterButtonActive(ToolbarFilter filter, bool active) {
    m_gridViewController->toolbarView().setFilterActive(filter, active);
}

// Closes the other popovers first, so that one at most is open, then opens or closes the requested
// one. The other buttons are turned off whether or not their popover was showing.
void ContentSplitViewController::toggleFilterPopover(ToolbarFilter filter, QWidget *anchor) {
    makeFilterPopoversIfNeeded();
    for (const FilterPopover &other : m_filterPopovers) {
        if (other.filter == filter)
            continue;
        if (other.isShown())
            other.dismiss();
        setFilterButtonActive(other.filter, false);
    }
    const FilterPopover &popover = m_filterPopovers[size_t(filter)];
    if (popover.isShown()) {
        popover.dismiss();
        setFilterButtonActive(filter, false);
        return;
    }
    popover.present(anchor);
    setFilterButtonActive(filter, true);
}

void ContentSplitViewController::toggleTagFilterPopover(QWidget *anchor) {
    toggleFilterPopover(ToolbarFilter::tags, anchor);
}

void ContentSplitViewController::toggleColorFilterPopover(QWidget *anchor) {
    toggleFilterPopover(ToolbarFilter::colors, anchor);
}

void ContentSplitViewController::toggleFiltersPopover(QWidget *anchor) {
    toggleFilterPopover(ToolbarFilter::filters, anchor);
}

void ContentSplitViewController::clearAllFilters() {
    // Popovers not made yet were never open.
    if (hasFilterPopovers()) {
        for (const FilterPopover &popover : m_filterPopovers) {
            if (popover.isShown())
                popover.dismiss();
            setFilterButtonActive(popover.filter, false);
        }
    }
    // The empty filter takes the same path as any change, so the grid reloads its filter and the
    // badge counts follow.
    setSearchFilter(SearchFilter{});
}

} // namespace tarvel
