#pragma once

#include "browser/content/toolbarresponsivelayout.h"
#include "platform/scheduledcall.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tarvel {

class AppButton;
class AppIconButton;
class Clock;
class GlassButtonWithBadge;
class HoverableGlassButton;
class ToolbarSearchBox;
class TokenSlider;

enum class ToolbarFilter { tags, colors, filters };

// The bar along the top of the content area. From the leading edge: the sidebar toggle, the title of
// the selected collection and, pushed to the trailing side, the thumbnail-size slider, the Tags, Colors
// and Filters buttons and the search box, then the inspector toggle. While an asset is previewed the
// title and that group give way to a close button, a navigator ("3 / 10") and a zoom slider; the
// navigator is centred where it fits and otherwise moved clear of the others (toolbarlayout).
//
// Every control exists twice, a plain set and a glass set; setUseGlassControls picks the visible one
// and both are kept in the same state (text, badges, active marks, label state).
//
// It adapts to its width (toolbarlayout): the search box narrows, the title fades out, the filter
// buttons shrink to their icons (animated, with hysteresis) and, when even that does not fit, the slider
// is dropped, then the search box narrows further, and only then the filter buttons go; the search box
// always stays.
//
// Search: typing applies the text 0.2 s after the last change, Return at once; Esc clears it, or gives
// up the focus when it is already empty. The background drags the window; a double click on it
// maximizes or restores the window.
class ContentToolbarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDebounceInterval{200};
    static constexpr int minimumThumbnailSize = 80;
    static constexpr int maximumThumbnailSize = 300;
    static constexpr double defaultThumbnailSize = 150;
    static constexpr double previewZoomMinimum = 1;
    static constexpr double previewZoomMaximum = 18;
    // The label animation: its length, the overshoot of its curve and how far the buttons slide.
    static constexpr int labelAnimationMilliseconds = 600;
    static constexpr double labelBounceY2 = 1.14;
    static constexpr double labelSlideDistance = 8;

    explicit ContentToolbarView(Clock &clock, QWidget *parent = nullptr);
    ~ContentToolbarView() override;

    // ---- What the toolbar reports (each may be unset) ----
    std::function<void(const QString &text)> onSearch;
    std::function<void(double size, bool isDragging)> onThumbnailSizeChanged;
    // A filter button was clicked; `anchor` is the button, for the popover to hang from.
    std::function<void(ToolbarFilter filter, QWidget *anchor)> onFilterButtonClicked;
    // The toggles of the window's sidebar and inspector, handed in by the window's owner.
    std::function<void()> onToggleSidebar;
    std::function<void()> onToggleInspector;
    std::function<void()> onPreviewBack;
    std::function<void()> onPreviewPrevious;
    std::function<void()> onPreviewNext;
    std::function<void(double zoom)> onPreviewZoomChanged;

    // ---- Title ----
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    double titleOpacity() const { return m_titleVisibility; }
    double titleLeadingGap() const;
    // Where the title is drawn (empty in preview mode).
    QRectF titleRect() const;

    // ---- Search ----
    // Empties both boxes and applies the empty search at once; a pending typed text is never applied.
    void clearSearch();
    QString searchText() const;
    ToolbarSearchBox &searchBox() const { return *m_searchBox; }
    ToolbarSearchBox &glassSearchBox() const { return *m_glassSearchBox; }
    // The field of the visible box.
    QLineEdit &searchField() const;

    // ---- Thumbnail slider ----
    void setThumbnailSliderValue(double size);
    TokenSlider &thumbnailSlider() const { return *m_thumbnailSlider; }

    // ---- Control sets ----
    bool useGlassControls() const { return m_useGlassControls; }
    void setUseGlassControls(bool glass);

    // ---- Filter buttons ----
    AppButton &filterButton(ToolbarFilter filter) const { return *m_filterButtons[index(filter)]; }
    GlassButtonWithBadge &glassFilterButton(ToolbarFilter filter) const { return *m_glassFilterButtons[index(filter)]; }
    // Marks both forms of the button as showing its open popover (drawn hovered).
    void setFilterActive(ToolbarFilter filter, bool active);
    bool isFilterActive(ToolbarFilter filter) const;
    // Gives the count to both forms of the button; a count below 1 hides the badge.
    void setBadgeCount(ToolbarFilter filter, int count);
    bool filterLabelsCollapsed() const { return m_filterLabelsCollapsed; }
    bool isFilterLabelsTransitioning() const { return m_isFilterLabelsTransitioning; }

    // ---- Toggles ----
    AppIconButton &sidebarToggleButton() const { return *m_sidebarToggle; }
    HoverableGlassButton &glassSidebarToggleButton() const { return *m_glassSidebarToggle; }
    AppIconButton &inspectorToggleButton() const { return *m_inspectorToggle; }
    HoverableGlassButton &glassInspectorToggleButton() const { return *m_glassInspectorToggle; }
    // The sidebar toggles' leading inset: 16, or 86 while the sidebar is hidden (room for the window's
    // buttons). The responsive values follow at once.
    void setSidebarToggleInset(double inset);
    double sidebarToggleInset() const { return m_sidebarToggleInset; }

    // ---- Responsive layout ----
    toolbarlayout::ResponsiveMode responsiveMode() const { return m_responsiveMode; }
    const std::optional<toolbarlayout::Presentation> &lastPresentation() const { return m_lastPresentation; }
    double currentSearchWidth() const { return m_searchWidth; }
    // Runs the responsive pass; it animates only what differs from the previous pass. Nothing in
    // preview mode.
    void updateResponsiveLayout(bool animated);
    // Whether `point` lies on one of the toolbar's controls (the background elsewhere drags the window).
    bool isPointOnControl(const QPoint &point) const;

    // ---- Preview mode ----
    // Shows the preview controls with the 1-based position, or returns to the normal controls.
    void setPreviewMode(bool isPreview, int current = 1, int total = 1);
    bool isPreviewMode() const { return m_isPreviewMode; }
    QString previewCounterText() const { return m_previewCounterText; }
    // Where the counter is drawn (empty outside preview mode).
    QRectF previewCounterRect() const { return m_isPreviewMode ? m_previewCounterRect : QRectF(); }
    TokenSlider &previewZoomSlider() const { return *m_previewZoomSlider; }
    AppIconButton &previewCloseButton() const { return *m_previewCloseButton; }
    HoverableGlassButton &glassPreviewCloseButton() const { return *m_glassPreviewCloseButton; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static constexpr size_t index(ToolbarFilter filter) { return size_t(filter); }

    void buildFilterButtons();
    void buildPreviewControls();
    void buildToggles();
    void buildSearch();
    // The responsive pass once the toolbar has had its first size.
    void refreshResponsiveLayout(bool animated);
    // Which controls show, from the mode, the control set and the last presentation.
    void applyVisibility();
    // Places every control from the current (possibly animating) values.
    void layoutControls();
    void layoutTrailingGroup(double trailingEdge);
    void layoutPreviewControls(double leadingEdge, double trailingEdge);
    static QFont previewCounterFont();
    void applyFilterLabelState(bool collapsed, bool animated, double visibility);
    void applyTitleVisibility(double visibility);
    // A filter button's width: from the icon alone (progress 0) to the whole title (1).
    double filterButtonWidth(ToolbarFilter filter, bool glass, double progress) const;
    double filterButtonsWidth(bool glass, double progress) const;

    void searchEdited(ToolbarSearchBox &box, const QString &text);
    void applySearchText(const QString &text);
    void escapeInSearch();
    void toggleSidebar();
    void toggleInspector();

    Clock &m_clock;
    ScheduledCall m_searchDebounce;

    QString m_title;
    double m_titleVisibility = 0;
    bool m_useGlassControls = true;
    bool m_isPreviewMode = false;
    double m_sidebarToggleInset = toolbarlayout::toggleInset;

    AppIconButton *m_sidebarToggle = nullptr;
    HoverableGlassButton *m_glassSidebarToggle = nullptr;
    AppIconButton *m_inspectorToggle = nullptr;
    HoverableGlassButton *m_glassInspectorToggle = nullptr;
    TokenSlider *m_thumbnailSlider = nullptr;
    std::array<AppButton *, 3> m_filterButtons{};
    std::array<GlassButtonWithBadge *, 3> m_glassFilterButtons{};
    ToolbarSearchBox *m_searchBox = nullptr;
    ToolbarSearchBox *m_glassSearchBox = nullptr;

    AppIconButton *m_previewCloseButton = nullptr;
    AppIconButton *m_previewPreviousButton = nullptr;
    AppIconButton *m_previewNextButton = nullptr;
    HoverableGlassButton *m_glassPreviewCloseButton = nullptr;
    HoverableGlassButton *m_glassPreviewPreviousButton = nullptr;
    HoverableGlassButton *m_glassPreviewNextButton = nullptr;
    TokenSlider *m_previewZoomSlider = nullptr;
    QString m_previewCounterText = QStringLiteral("1 / 1");
    QRectF m_previewCounterRect;
    bool m_previewSliderFits = true; // false while the navigator leaves the zoom slider no room
    bool m_previewUsesGlass = true; // the set fixed when the preview began

    // The responsive state.
    toolbarlayout::ResponsiveMode m_responsiveMode = toolbarlayout::ResponsiveMode::full;
    std::optional<toolbarlayout::Presentation> m_lastPresentation;
    bool m_filterLabelsCollapsed = false;
    bool m_isFilterLabelsTransitioning = false;
    double m_searchWidth = 240;
    double m_labelProgress = 1; // 0: icons only, 1: whole titles
    double m_labelSlide = 0;    // sideways offset of the filter buttons during the label animation
    double m_trailingGroupLeft = 0; // where the title must end
    QVariantAnimation *m_searchWidthAnimation;
    QVariantAnimation *m_titleAnimation;
    QVariantAnimation *m_labelAnimation;

    bool m_shouldDragWindow = false;
};

} // namespace tarvel
