/*
 * Builds, lays out and paints a toolbar whose toggles, filter buttons, search box and preview
 * buttons exist in a plain and a glass set, one of them shown at a time. A new size, title, inset
 * or control set runs a responsive pass, which stores what it decides in m_lastPresentation and
 * moves the search width, title visibility and label progress towards it. Layout then reads these
 * values and places the controls from the trailing edge inwards, and the title is painted in the
 * space left over. The first pass has to come from a resize, since a refresh does nothing until a
 * presentation is stored. User input leaves through optional callbacks, with typed search text
 * held back by a delay.
 */
#include "browser/content/contenttoolbarview.h"

#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/hoverableglassbutton.h"
#include "browser/content/toolbarsearchbox.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenslider.h"
#include "platform/clock.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tarvel {

using namespace toolbarlayout;

namespace {

constexpr int searchWidthAnimationMilliseconds = 220;

struct FilterButtonSpec {
    const char *title;
    const char *iconName;
};

// Looked up with index(filter), so the entries must stay in the order of the values index gives.
// The titles are only marked for translation here; tr translates them when the buttons are built.
constexpr std::array<FilterButtonSpec, 3> filterButtonSpecs{{
    {QT_TRANSLATE_NOOP("ContentToolbarView", "Tags"), "tag"},
    {QT_TRANSLATE_NOOP("ContentToolbarView", "Colors"), "color"},
    {QT_TRANSLATE_NOOP("ContentToolbarView", "Filters"), "filter"},
}};

// Also the order on screen from left to right: layoutTrailingGroup walks it backwards from the
// search box, so the last entry lands next to that box.
constexpr std::array<ToolbarFilter, 3> allFilters{ToolbarFilter::tags, ToolbarFilter::colors, ToolbarFilter::filters};

// A cubic Bézier easing from (0, 0) to (1, 1) through two control points; a y above 1 overshoots.
QEasingCurve bezierCurve(QPointF first, QPointF second) {
    // Qt needs the last segment of a spline easing to end at (1, 1), so that point is fixed and
    // callers give just the two control points.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// Moves `value` towards `target`: animated, from where it is now; otherwise at once, unless an
// animation is under way, which is retargeted so the value does not jump.
void moveValue(QVariantAnimation &animation, double &value, double target, bool animate) {
    if (animate) {
        // start does nothing on a running animation, so it is stopped first to make the new run
        // begin at time zero.
        animation.stop();
        animation.setStartValue(value);
        animation.setEndValue(target);
        animation.start();
    } else if (animation.state() == QAbstractAnimation::Running) {
        // Only the end changes: the start value and the elapsed time stay, so the animation still
        // finishes on its first schedule.
        animation.setEndValue(target);
    } else {
        // No valueChanged is emitted on this path, so the caller must lay out or repaint
        // afterwards, as updateResponsiveLayout does.
        value = target;
    }
}

// Keeps the widget's own height and rounds to whole pixels: a widget 29 high centred on 24 has its
// top at 9.5, which becomes 10.
void placeCentred(QWidget &widget, double x, double width, double centreY) {
    widget.setGeometry(QRect(int(std::lround(x)), int(std::lround(centreY - widget.height() / 2.0)),
                             int(std::lround(width)), widget.height()));
}

} // namespace

ContentToolbarView::ContentToolbarView(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_searchWidthAnimation(new QVariantAnimation(this))
    , m_titleAnimation(new QVariantAnimation(this))
    , m_labelAnimation(new QVariantAnimation(this)) {
    setFixedHeight(int(toolbarHeight));
    setFont(fonts::token(QStringLiteral("font-size.m"), 14, QStringLiteral("font-weight.semibold")));

    // Qt's default tab order is the order in which the children are made, so the sequence of these
    // building steps is also the keyboard order.
    buildToggles();
    m_thumbnailSlider = new TokenSlider(minimumThumbnailSize, maximumThumbnailSize, defaultThumbnailSize, this);
    m_thumbnailSlider->setFixedWidth(int(sliderWidth));
    m_thumbnailSlider->setToolTip(tr("Thumbnail size"));
    // The callback is tested when the signal arrives, not here, so it can be set, replaced or left
    // empty after construction.
    connect(m_thumbnailSlider, &TokenSlider::valueChanged, this, [this](double size, bool isDragging) {
        if (onThumbnailSizeChanged)
            onThumbnailSizeChanged(size, isDragging);
    });
    buildFilterButtons();
    buildSearch();
    buildPreviewControls();
    // The inspector toggle is made with the sidebar's but sits at the trailing edge: Tab reaches it last.
    QWidget::setTabOrder(m_previewZoomSlider, m_inspectorToggle);
    QWidget::setTabOrder(m_inspectorToggle, m_glassInspectorToggle);

    m_searchWidthAnimation->setDuration(searchWidthAnimationMilliseconds);
    // The 1.08 makes the width run about 2 percent past its target before it settles: going from
    // 200 to 300, it reaches about 302 near the end.
    m_searchWidthAnimation->setEasingCurve(bezierCurve({0.18, 1.0}, {0.22, 1.08}));
    connect(m_searchWidthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_searchWidth = value.toDouble();
        layoutControls();
    });
    m_titleAnimation->setDuration(labelAnimationMilliseconds);
    m_titleAnimation->setEasingCurve(bezierCurve({0.2, 0.9}, {0.15, labelBounceY2}));
    connect(m_titleAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyTitleVisibility(value.toDouble()); });
    m_labelAnimation->setDuration(labelAnimationMilliseconds);
    m_labelAnimation->setEasingCurve(bezierCurve({0.2, 0.9}, {0.15, labelBounceY2}));
    connect(m_labelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_labelProgress = value.toDouble();
        // Expanding, the buttons arrive from a little further along; collapsing, they dip back and return.
        const double t = double(m_labelAnimation->currentTime()) / m_labelAnimation->duration();
        // Collapsing uses the plain time fraction t, not the eased progress: 4t(1 - t) is 0 at the
        // start, 0.75 at a quarter, 1 halfway and 0 again at the end, so the buttons come back to
        // where they began. Expanding starts a full labelSlideDistance away and closes in as the
        // progress nears 1. The branch relies on m_filterLabelsCollapsed already holding the new
        // state when the animation starts.
        m_labelSlide = m_filterLabelsCollapsed ? -labelSlideDistance * 4 * t * (1 - t)
                                               : labelSlideDistance * (1 - m_labelProgress);
        layoutControls();
    });
    // Qt emits finished when the animation reaches its end, not when stop cuts it short, so a
    // transition restarted midway keeps its flag until the new run is over.
    connect(m_labelAnimation, &QVariantAnimation::finished, this, [this] {
        m_isFilterLabelsTransitioning = false;
        m_labelSlide = 0;
        layoutControls();
    });

    // paintEvent resolves its colours on each paint, so a repaint is all the toolbar's own drawing
    // needs when the appearance changes.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    // The first responsive pass runs at the first size the toolbar is given, so nothing animates then.
    applyVisibility();
}

ContentToolbarView::~ContentToolbarView() = default;

QSize ContentToolbarView::sizeHint() const { return {960, int(toolbarHeight)}; }

// ---- Building ----

void ContentToolbarView::buildToggles() {
    const auto makePlain = [this](const QString &icon, const QString &toolTip) {
        auto *button = new AppIconButton(QString(), icon, AppIconButtonVariant::ghost, AppIconButtonSize::medium, this);
        button->setToolTip(toolTip);
        return button;
    };
    const auto makeGlass = [this](const QString &icon, const QString &toolTip) {
        auto *button = new HoverableGlassButton(icon, this);
        button->setFixedWidth(int(toggleSide));
        button->setToolTip(toolTip);
        return button;
    };
    m_sidebarToggle = makePlain(QStringLiteral("sidebarleft"), tr("Toggle Sidebar"));
    m_glassSidebarToggle = makeGlass(QStringLiteral("sidebarleft"), tr("Toggle Sidebar"));
    m_inspectorToggle = makePlain(QStringLiteral("sidebarright"), tr("Toggle Inspector"));
    m_glassInspectorToggle = makeGlass(QStringLiteral("sidebarright"), tr("Toggle Inspector"));
    // The casts give the braced list a single element type, without which the loop would not
    // compile. Both sets share one slot, so the outside cannot tell which button was clicked.
    for (PaintedButton *button : {static_cast<PaintedButton *>(m_sidebarToggle), static_cast<PaintedButton *>(m_glassSidebarToggle)})
        connect(button, &PaintedButton::clicked, this, &ContentToolbarView::toggleSidebar);
    for (PaintedButton *button : {static_cast<PaintedButton *>(m_inspectorToggle), static_cast<PaintedButton *>(m_glassInspectorToggle)})
        connect(button, &PaintedButton::clicked, this, &ContentToolbarView::toggleInspector);
}

void ContentToolbarView::buildFilterButtons() {
    for (const ToolbarFilter filter : allFilters) {
        const FilterButtonSpec &spec = filterButtonSpecs[index(filter)];
        const QString title = tr(spec.title);
        auto *plain = new AppButton(title, QString(), AppButtonVariant::ghost, AppButtonSize::medium,
                                    AppButtonIconPosition::leading, this);
        plain->setPdfIconName(QString::fromLatin1(spec.iconName));
        auto *glass = new GlassButtonWithBadge(title, QString::fromLatin1(spec.iconName), this);
        m_filterButtons[index(filter)] = plain;
        m_glassFilterButtons[index(filter)] = glass;
        // The clicked button goes out with the filter, so the receiver has the widget that is on
        // screen now and need not know which control set is in use.
        connect(plain, &AppButton::clicked, this, [this, filter, plain] {
            if (onFilterButtonClicked)
                onFilterButtonClicked(filter, plain);
        });
        // The click comes from the inner button, but the widget handed out is the whole one around
        // it, the one that layoutTrailingGroup places.
        connect(&glass->button(), &HoverableGlassButton::clicked, this, [this, filter, glass] {
            if (onFilterButtonClicked)
                onFilterButtonClicked(filter, glass);
        });
    }
}

void ContentToolbarView::buildSearch() {
    m_searchBox = new ToolbarSearchBox(ToolbarSearchBox::Style::plain, this);
    m_glassSearchBox = new ToolbarSearchBox(ToolbarSearchBox::Style::glass, this);
    for (ToolbarSearchBox *box : {m_searchBox, m_glassSearchBox}) {
        // The box is captured because searchEdited must know which of the two was typed in to copy
        // the text to the other.
        connect(box, &ToolbarSearchBox::textEdited, this, [this, box](const QString &text) { searchEdited(*box, text); });
        // Return searches at once with the text of the visible box instead of waiting for the
        // delay.
        connect(box, &ToolbarSearchBox::returnPressed, this, [this] { applySearchText(searchText()); });
        connect(box, &ToolbarSearchBox::escapePressed, this, &ContentToolbarView::escapeInSearch);
    }
}

void ContentToolbarView::buildPreviewControls() {
    m_previewCloseButton = new AppIconButton(QString(), QStringLiteral("close"), AppIconButtonVariant::secondary,
                                             AppIconButtonSize::medium, this);
    m_previewPreviousButton = new AppIconButton(QString(), QStringLiteral("left"), AppIconButtonVariant::ghost,
                                                AppIconButtonSize::medium, this);
    m_previewNextButton = new AppIconButton(QString(), QStringLiteral("right"), AppIconButtonVariant::ghost,
                                            AppIconButtonSize::medium, this);
    m_glassPreviewCloseButton = new HoverableGlassButton(QStringLiteral("close"), this);
    m_glassPreviewPreviousButton = new HoverableGlassButton(QStringLiteral("left"), this);
    m_glassPreviewNextButton = new HoverableGlassButton(QStringLiteral("right"), this);
    // The callback is passed as a pointer to the member, not as a copy of its present value, so
    // each click reads what the member holds then. One that is empty is skipped.
    const auto wire = [this](PaintedButton *plain, PaintedButton *glass, const QString &toolTip,
                             std::function<void()> ContentToolbarView::*callback) {
        for (PaintedButton *button : {plain, glass}) {
            button->setToolTip(toolTip);
            connect(button, &PaintedButton::clicked, this, [this, callback] {
                if (this->*callback)
                    (this->*callback)();
            });
        }
        glass->setFixedWidth(int(toggleSide));
    };
    wire(m_previewCloseButton, m_glassPreviewCloseButton, tr("Close Preview"), &ContentToolbarView::onPreviewBack);
    wire(m_previewPreviousButton, m_glassPreviewPreviousButton, tr("Previous"), &ContentToolbarView::onPreviewPrevious);
    wire(m_previewNextButton, m_glassPreviewNextButton, tr("Next"), &ContentToolbarView::onPreviewNext);
    // Its width follows the room the navigator leaves it.
    m_previewZoomSlider = new TokenSlider(previewZoomMinimum, previewZoomMaximum, previewZoomMinimum, this);
    m_previewZoomSlider->setToolTip(tr("Zoom"));
    connect(m_previewZoomSlider, &TokenSlider::valueChanged, this, [this](double zoom) {
        if (onPreviewZoomChanged)
            onPreviewZoomChanged(zoom);
    });
}

// ---- Title ----

void ContentToolbarView::setTitle(const QString &title) {
    // The title is an input of the responsive pass, so a new one runs the pass again. The update
    // after it repaints even where the refresh returns without doing anything.
    m_title = title;
    refreshResponsiveLayout(true);
    update();
}

// The namespace has to be written out: inside the class the bare name finds this member, which
// takes no argument.
double ContentToolbarView::titleLeadingGap() const { return toolbarlayout::titleLeadingGap(m_titleVisibility); }

// The title is painted and not a widget, so its fade needs a repaint but no layout.
void ContentToolbarView::applyTitleVisibility(double visibility) {
    m_titleVisibility = visibility;
    update();
}

// Valid once layoutTrailingGroup has set m_trailingGroupLeft. With a left of 60, a trailing group
// starting at 400 and a spacing of 8, the width is 332; when the controls leave no room it is 0,
// never negative.
QRectF ContentToolbarView::titleRect() const {
    if (m_isPreviewMode)
        return {};
    const double left = m_sidebarToggleInset + toggleSide + titleLeadingGap();
    return QRectF(left, 0, std::max(0.0, m_trailingGroupLeft - groupSpacing - left), height());
}

// ---- Search ----

QString ContentToolbarView::searchText() const { return searchField().text(); }

// The field of the set now in use. searchText reads through it, which works across a switch
// because edits and clearing write to both boxes.
QLineEdit &ContentToolbarView::searchField() const {
    return (m_useGlassControls ? m_glassSearchBox : m_searchBox)->field();
}

void ContentToolbarView::searchEdited(ToolbarSearchBox &box, const QString &text) {
    m_searchDebounce.cancel();
    // Both boxes always hold the same text, so switching the control set keeps the search.
    (&box == m_searchBox ? m_glassSearchBox : m_searchBox)->setText(text);
    // Each edit cancels the wait of the one before, so typing c, ca, cat without a pause longer
    // than the interval searches just once, for cat. The text is captured by value, so the search
    // uses what was typed at this edit.
    m_searchDebounce = m_clock.callAfter(searchDebounceInterval, this, [this, text] { applySearchText(text); });
}

void ContentToolbarView::applySearchText(const QString &text) {
    // Without this, a search started with Return would run a second time when the delay of the
    // last edit ran out.
    m_searchDebounce.cancel();
    if (onSearch)
        onSearch(text);
}

// Works in two steps: with text in the box Escape clears it and keeps the focus, and with an empty
// box it gives the focus up.
void ContentToolbarView::escapeInSearch() {
    if (searchText().isEmpty())
        searchField().clearFocus();
    else
        clearSearch();
}

// Empties both boxes and reports the empty search at once, without the typing delay.
void ContentToolbarView::clearSearch() {
    m_searchDebounce.cancel();
    m_searchBox->setText(QString());
    m_glassSearchBox->setText(QString());
    applySearchText(QString());
}

// ---- Slider ----

void ContentToolbarView::setThumbnailSliderValue(double size) { m_thumbnailSlider->setValue(size); }

// ---- Control sets ----

void ContentToolbarView::setUseGlassControls(bool glass) {
    // Visibility is applied first because the refresh does nothing before the first size or during
    // a preview. The pass is then repeated, as the filter buttons of the two sets are measured
    // separately and may differ in width.
    m_useGlassControls = glass;
    applyVisibility();
    refreshResponsiveLayout(true);
}

// ---- Filter buttons ----

void ContentToolbarView::setFilterActive(ToolbarFilter filter, bool active) {
    // Both sets are marked, so the active look survives a switch between them.
    filterButton(filter).setForceHoverState(active);
    glassFilterButton(filter).setForceHoverState(active);
}

// The forced hover state doubles as the record of being active. Reading the plain button is
// enough, since setFilterActive gives both the same state.
bool ContentToolbarView::isFilterActive(ToolbarFilter filter) const { return filterButton(filter).forceHoverState(); }

void ContentToolbarView::setBadgeCount(ToolbarFilter filter, int count) {
    filterButton(filter).setBadgeCount(count);
    glassFilterButton(filter).setBadgeCount(count);
}

// Interpolates between the icon width at progress 0 and the full width at 1. With an icon width of
// 32 and an expanded width of 79.4, rounded up to 80, a progress of 0.5 gives 32 + 0.5 * 48 = 56.
double ContentToolbarView::filterButtonWidth(ToolbarFilter filter, bool glass, double progress) const {
    const double expanded = glass ? glassFilterButton(filter).expandedWidth()
                                  : double(filterButton(filter).sizeHint().width());
    // A button whose title adds nothing stays a square icon button.
    return filterIconWidth + progress * std::max(0.0, std::ceil(expanded) - filterIconWidth);
}

double ContentToolbarView::filterButtonsWidth(bool glass, double progress) const {
    // The two gaps between the three buttons; the gaps to the neighbouring controls are not
    // counted. A fourth filter would need a third gap here.
    double width = 2 * groupSpacing;
    for (const ToolbarFilter filter : allFilters)
        width += filterButtonWidth(filter, glass, progress);
    return width;
}

void ContentToolbarView::applyFilterLabelState(bool collapsed, bool animated, double visibility) {
    const double titleVisibility = std::clamp(visibility, 0.0, 1.0);
    const double progress = collapsed ? 0 : 1;
    // Every responsive pass ends up here, and one that leaves the labels as they are comes in not
    // animated. If it went on during a transition, it would snap the progress to its end and the
    // next animation step would pull it back.
    if (m_isFilterLabelsTransitioning && !animated)
        return; // the running transition finishes first
    if (!animated) {
        m_labelProgress = progress;
        m_labelSlide = 0;
        for (const ToolbarFilter filter : allFilters) {
            filterButton(filter).setTitleVisibility(titleVisibility, false);
            // The progress is exactly 0 or 1 at this point, so this just means that the labels are
            // not collapsed.
            glassFilterButton(filter).setShowsTitle(progress > 0.001);
            glassFilterButton(filter).setTitleVisibility(titleVisibility, false);
        }
        return;
    }
    m_isFilterLabelsTransitioning = true;
    for (const ToolbarFilter filter : allFilters) {
        AppButton &plain = filterButton(filter);
        GlassButtonWithBadge &glass = glassFilterButton(filter);
        if (collapsed) {
            // The glass titles go at once while the buttons narrow; the plain ones fade quickly.
            plain.setTitleVisibility(0, true);
            glass.setShowsTitle(false);
            glass.setTitleVisibility(0, true);
        } else {
            // The titles come back invisible and fade in while the buttons widen.
            plain.setTitleVisibility(0, false);
            plain.setTitleVisibility(1, true);
            glass.setShowsTitle(true);
            glass.setTitleVisibility(0, false);
            glass.setTitleVisibility(1, true);
        }
    }
    m_labelAnimation->stop();
    // Starts from the progress reached so far, so a reversal carries on from the present width: a
    // collapse turned round at 0.4 widens from 0.4 to 1.
    m_labelAnimation->setStartValue(m_labelProgress);
    m_labelAnimation->setEndValue(progress);
    m_labelAnimation->start();
}

// ---- Toggles ----

void ContentToolbarView::setSidebarToggleInset(double inset) {
    m_sidebarToggleInset = inset;
    refreshResponsiveLayout(false);
    // Needed besides the refresh, which places nothing before the first pass or during a preview,
    // while the toggle has to follow the inset in those cases too.
    layoutControls();
}

void ContentToolbarView::toggleSidebar() {
    if (onToggleSidebar)
        onToggleSidebar();
}

void ContentToolbarView::toggleInspector() {
    if (onToggleInspector)
        onToggleInspector();
}

// ---- Responsive layout ----

void ContentToolbarView::updateResponsiveLayout(bool animated) {
    // The title, the filters and the search box are not shown in a preview, so nothing is decided
    // for them; setPreviewMode catches up when the preview ends.
    if (m_isPreviewMode)
        return;
    PassInput input;
    input.boundsWidth = width();
    input.sidebarToggleInset = m_sidebarToggleInset;
    input.currentlyCollapsed = m_filterLabelsCollapsed;
    input.useGlassControls = m_useGlassControls;
    input.titleText = m_title;
    // Measured at the two end states and not at the current m_labelProgress, so a transition under
    // way cannot sway the decision it came from.
    input.filterButtonsExpandedWidth = filterButtonsWidth(m_useGlassControls, 1);
    input.filterButtonsCollapsedWidth = filterButtonsWidth(m_useGlassControls, 0);
    const Presentation next = present(input);
    m_responsiveMode = toolbarlayout::responsiveMode(availableWidth(width(), m_sidebarToggleInset));

    const bool hadPrevious = m_lastPresentation.has_value();
    // Must be worked out before m_filterLabelsCollapsed is overwritten below, or a change would
    // never be noticed.
    const bool labelsChanged = hadPrevious && next.collapseFilterLabels != m_filterLabelsCollapsed;
    // The first pass sets everything at once, and a pass with the same outcome as the last starts
    // nothing. A change of the labels animates the search width and the title too, even on a
    // resize, so that they all move together.
    const bool animate = hadPrevious && (animated || labelsChanged) && next != *m_lastPresentation;
    m_filterLabelsCollapsed = next.collapseFilterLabels;
    m_lastPresentation = next;

    // Has to run after m_lastPresentation is stored, which it reads, and before the layout, which
    // gives a hidden slider no room.
    applyVisibility();
    moveValue(*m_searchWidthAnimation, m_searchWidth, next.searchWidth, animate);
    moveValue(*m_titleAnimation, m_titleVisibility, next.titleVisibility, animate);
    applyFilterLabelState(next.collapseFilterLabels, labelsChanged, next.filterLabelVisibility);
    layoutControls();
}

void ContentToolbarView::refreshResponsiveLayout(bool animated) {
    // Before its first size the toolbar has nothing to adapt to; that first pass comes with the size.
    if (m_lastPresentation)
        updateResponsiveLayout(animated);
}

// Works out each control's visibility afresh from the mode flags and the last presentation, so it
// may be called at any time once the controls are built. It moves nothing.
void ContentToolbarView::applyVisibility() {
    const bool glass = m_useGlassControls;
    m_sidebarToggle->setVisible(!glass);
    m_glassSidebarToggle->setVisible(glass);
    m_inspectorToggle->setVisible(!glass);
    m_glassInspectorToggle->setVisible(glass);

    const bool normal = !m_isPreviewMode;
    // Until a first presentation exists, the slider and the filter group count as shown.
    const bool showSlider = normal && (!m_lastPresentation || m_lastPresentation->showSlider);
    const bool showFilterGroup = normal && (!m_lastPresentation || m_lastPresentation->showFilterGroup);
    m_thumbnailSlider->setVisible(showSlider);
    for (const ToolbarFilter filter : allFilters) {
        filterButton(filter).setVisible(showFilterGroup && !glass);
        glassFilterButton(filter).setVisible(showFilterGroup && glass);
    }
    // The search box of the current set stays even when the filter group is dropped.
    m_searchBox->setVisible(normal && !glass);
    m_glassSearchBox->setVisible(normal && glass);

    // The preview keeps the control set it began with.
    const bool previewGlass = m_previewUsesGlass;
    m_previewCloseButton->setVisible(m_isPreviewMode && !previewGlass);
    m_previewPreviousButton->setVisible(m_isPreviewMode && !previewGlass);
    m_previewNextButton->setVisible(m_isPreviewMode && !previewGlass);
    m_glassPreviewCloseButton->setVisible(m_isPreviewMode && previewGlass);
    m_glassPreviewPreviousButton->setVisible(m_isPreviewMode && previewGlass);
    m_glassPreviewNextButton->setVisible(m_isPreviewMode && previewGlass);
    m_previewZoomSlider->setVisible(m_isPreviewMode && m_previewSliderFits);
}

void ContentToolbarView::layoutControls() {
    // Measuring the filter titles loads fonts: a hidden toolbar (no library open) is laid out when shown.
    if (!isVisible())
        return;
    const double centreY = height() / 2.0;
    // The hidden set is placed along with the visible one, so a toggle is already in position when
    // the sets are switched.
    for (QWidget *toggle : {static_cast<QWidget *>(m_sidebarToggle), static_cast<QWidget *>(m_glassSidebarToggle)})
        placeCentred(*toggle, m_sidebarToggleInset, toggleSide, centreY);
    const double inspectorLeft = width() - edgeInset - toggleSide;
    for (QWidget *toggle : {static_cast<QWidget *>(m_inspectorToggle), static_cast<QWidget *>(m_glassInspectorToggle)})
        placeCentred(*toggle, inspectorLeft, toggleSide, centreY);
    const double trailingEdge = inspectorLeft - groupSpacing;
    if (m_isPreviewMode)
        layoutPreviewControls(m_sidebarToggleInset + toggleSide + groupSpacing, trailingEdge);
    else
        layoutTrailingGroup(trailingEdge);
    // Moving the children does not repaint what paintEvent draws itself, and both the title and
    // the preview counter depend on the positions just set.
    update();
}

void ContentToolbarView::layoutTrailingGroup(double trailingEdge) {
    const double centreY = height() / 2.0;
    const bool glass = m_useGlassControls;
    // From here x is the left edge of what has been placed so far. With a trailing edge of 900, a
    // search width of 200, a spacing of 8 and a button of 80, the box starts at 700 and the first
    // button at 612.
    double x = trailingEdge - m_searchWidth;
    for (ToolbarSearchBox *box : {m_searchBox, m_glassSearchBox})
        placeCentred(*box, x, m_searchWidth, centreY);
    if (!m_lastPresentation || m_lastPresentation->showFilterGroup) {
        for (auto filter = allFilters.rbegin(); filter != allFilters.rend(); ++filter) {
            const double buttonWidth = filterButtonWidth(*filter, glass, m_labelProgress);
            x -= groupSpacing + buttonWidth;
            QWidget &button = glass ? static_cast<QWidget &>(glassFilterButton(*filter))
                                    : static_cast<QWidget &>(filterButton(*filter));
            // The slide is added to the button's position but not to x, so the slider and the
            // title's right edge do not swing along with the buttons.
            placeCentred(button, x + m_labelSlide, buttonWidth, centreY);
        }
    }
    // isHidden tells what applyVisibility last asked for, regardless of whether the parents are on
    // screen.
    if (!m_thumbnailSlider->isHidden()) {
        x -= groupSpacing + sliderWidth;
        placeCentred(*m_thumbnailSlider, x, sliderWidth, centreY);
    }
    // Kept for titleRect, which ends the title a spacing before this edge; it moves at each step
    // of a width animation.
    m_trailingGroupLeft = x;
}

void ContentToolbarView::layoutPreviewControls(double leadingEdge, double trailingEdge) {
    const double centreY = height() / 2.0;
    // Must be the font paintEvent draws the counter with, or the measured width would not fit the
    // text.
    const QFontMetricsF metrics(previewCounterFont());
    const PreviewPlacement placement =
        placePreviewControls({double(width()), leadingEdge, trailingEdge, metrics.horizontalAdvance(m_previewCounterText)});
    placeCentred(*m_previewCloseButton, placement.closeLeft, toggleSide, centreY);
    placeCentred(*m_glassPreviewCloseButton, placement.closeLeft, toggleSide, centreY);
    placeCentred(*m_previewPreviousButton, placement.previousLeft, toggleSide, centreY);
    placeCentred(*m_glassPreviewPreviousButton, placement.previousLeft, toggleSide, centreY);
    placeCentred(*m_previewNextButton, placement.nextLeft, toggleSide, centreY);
    placeCentred(*m_glassPreviewNextButton, placement.nextLeft, toggleSide, centreY);
    m_previewCounterRect = QRectF(placement.counterLeft, 0, placement.counterWidth, height());
    m_previewSliderFits = placement.sliderWidth > 0;
    // Repeated here because setPreviewMode applies visibility before this layout, when
    // m_previewSliderFits still holds the result of an earlier one.
    m_previewZoomSlider->setVisible(m_isPreviewMode && m_previewSliderFits);
    if (m_previewSliderFits)
        placeCentred(*m_previewZoomSlider, placement.sliderLeft, placement.sliderWidth, centreY);
}

QFont ContentToolbarView::previewCounterFont() { return fonts::token(QStringLiteral("font-size.xs"), 12); }

// childAt passes over hidden children, so the control set not in use does not get in the way. The
// title and the preview counter are painted, so they count as background and can be dragged.
bool ContentToolbarView::isPointOnControl(const QPoint &point) const { return childAt(point) != nullptr; }

// ---- Preview mode ----

void ContentToolbarView::setPreviewMode(bool isPreview, int current, int total) {
    // Set before anything else, since visibility, the responsive pass and the layout all branch on
    // it. Each call with isPreview true rewrites the counter with the numbers as given, 3 and 12
    // becoming "3 / 12", takes over the current control set and puts the zoom back to its minimum.
    m_isPreviewMode = isPreview;
    if (isPreview) {
        m_previewCounterText = QStringLiteral("%1 / %2").arg(current).arg(total);
        m_previewUsesGlass = m_useGlassControls;
        m_previewZoomSlider->setValue(previewZoomMinimum);
        applyVisibility();
        layoutControls();
        return;
    }
    applyVisibility();
    // The pass was skipped during the preview, so this is where a width, title or control set
    // changed meanwhile takes effect.
    refreshResponsiveLayout(true);
    layoutControls();
}

// ---- Events ----

void ContentToolbarView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A resize follows the pointer: only a change of the label state animates.
    updateResponsiveLayout(false);
    // In a preview the responsive pass returns early, so the controls are placed by this call.
    layoutControls();
}

void ContentToolbarView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Makes up for the layouts that were skipped while the toolbar was hidden.
    layoutControls();
}

void ContentToolbarView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors::pageBackground().resolve());
    painter.fillRect(QRectF(0, height() - 1, width(), 1), colors::borderSubtle().resolve());

    if (m_isPreviewMode) {
        painter.setFont(previewCounterFont());
        painter.setPen(colors::contentSubtle().resolve());
        // Cut only when even the dropped slider leaves no room for it whole.
        painter.drawText(m_previewCounterRect, Qt::AlignCenter,
                         QFontMetricsF(painter.font())
                             .elidedText(m_previewCounterText, Qt::ElideRight, m_previewCounterRect.width()));
        return;
    }
    // The easing curve can carry the visibility outside 0 to 1, which is no valid alpha.
    const double opacity = std::clamp(m_titleVisibility, 0.0, 1.0);
    if (opacity <= 0 || m_title.isEmpty())
        return;
    QColor color = colors::contentStrong().resolve();
    // Scales the colour's own alpha and does not replace it: an alpha of 0.8 at half visibility
    // becomes 0.4.
    color.setAlphaF(float(color.alphaF() * opacity));
    painter.setFont(font());
    painting::elidedText(painter, titleRect(), m_title, color);
}

void ContentToolbarView::mousePressEvent(QMouseEvent *event) {
    // A press only arms the drag and the first move starts it, so a plain click or a double click
    // does not begin a window move.
    m_shouldDragWindow = event->button() == Qt::LeftButton && !isPointOnControl(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void ContentToolbarView::mouseMoveEvent(QMouseEvent *event) {
    if (m_shouldDragWindow && event->buttons().testFlag(Qt::LeftButton)) {
        // Disarmed before the move is handed over: the system then has the pointer, and the
        // release may never reach this widget.
        m_shouldDragWindow = false;
        // The background moves the window, as a title bar does.
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ContentToolbarView::mouseReleaseEvent(QMouseEvent *event) {
    m_shouldDragWindow = false;
    QWidget::mouseReleaseEvent(event);
}

void ContentToolbarView::mouseDoubleClickEvent(QMouseEvent *event) {
    // Only a left double click on the background switches between maximized and normal size; a
    // double click on a control or with another button gets the default handling.
    if (event->button() != Qt::LeftButton || isPointOnControl(event->position().toPoint())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

} // namespace tarvel
