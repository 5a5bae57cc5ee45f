#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarvel {

class ShadowStackView;

// The floating panel every popover shows its content in: a rounded body in the overlay surface colour
// with a soft layered shadow, inside a transparent margin that leaves the shadow room. It is a plain
// child widget of the window it opens in (no window of its own), so it looks and behaves the same on
// every windowing system, without a compositor and in headless tests. PopoverFrame places and shows it.
//
// Only the body takes the pointer: the margin shows nothing but shadow, so a press there reaches what
// the user sees under it. The panel is masked to its body, and the shadow is drawn by a sibling just
// below it that follows the panel's parent, geometry, visibility and stacking.
class DropdownPanel final : public QWidget {
    Q_OBJECT

public:
    // The transparent margin around the body on every side, where the shadow is drawn.
    static constexpr int shadowInset = 40;
    static constexpr int bodyWidth = 215;
    // The space a list popover leaves above and below its rows inside the body.
    static constexpr int bodyInset = 6;
    static constexpr int cornerRadius = 12;

    // Pickers float low; the toolbar's filter popovers float higher, with a larger shadow.
    enum class Elevation { small, large };

    explicit DropdownPanel(Elevation elevation, QWidget *parent = nullptr);
    ~DropdownPanel() override;

    // The rounded body; a popover lays its content out inside it.
    QWidget &body() const { return *m_body; }
    void setBodyHeight(int height);
    int bodyHeight() const;
    // The body's rectangle in the parent's coordinates; setting it moves the panel around it.
    QRect bodyGeometry() const;
    void setBodyGeometry(const QRect &geometry);

    // The shadow behind the panel, for tests.
    ShadowStackView *shadow() const;
    // Where Qt's own moves of the keyboard from a control inside go: a focused control that turns disabled
    // ("Clear Filter" once nothing is left to clear) hands the keyboard on along this chain instead of the
    // window's, whose next control lies behind the panel. `step` answers false when it moved nothing.
    void setFocusChain(std::function<bool(bool next)> step) { m_focusChain = std::move(step); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // A key that the popover's controls leave alone stops here: the window behind takes none of them.
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutChildren();
    // Puts the shadow where the panel is, just below it, shown while the panel is.
    void followWithShadow();

    QPointer<ShadowStackView> m_shadow; // a sibling: the window may delete it first
    QWidget *m_body;
    std::function<bool(bool next)> m_focusChain;
};

} // namespace tarvel
