#pragma once

#include "browser/popovers/dropdownpanel.h"
#include "browser/popovers/dropdownplacement.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <utility>

class QKeyEvent;

namespace tarvel {

// The show-and-close rules every popover shares, around its DropdownPanel:
// - present() opens the panel in the anchor's window, next to the anchor as it is at that moment (the
//   position is kept, so a popover does not jump when its anchor is rebuilt or moved), clamped inside
//   the window;
// - Esc closes it, and the key goes no further;
// - a left or right press outside the panel's body closes it and still does its own work where it
//   lands, also in the transparent margin that only shows the shadow (a neighbouring toolbar button
//   opens its own popover in that one click);
// - a press on the anchor closes it and goes no further, so an anchor that opens the popover on click
//   does not open it again at once;
// - the keyboard stays with it: Tab and Down move the focus to its next control, Shift+Tab and Up to the
//   previous one, round at the ends, also from outside it (the button that opened it), so the window
//   behind is out of the keyboard's reach. A text field keeps Up and Down for the list under it. Rows,
//   sliders and fields that take Tab are its controls;
// - a focused control that turns disabled ("Clear Filter" with nothing left to clear) hands the keyboard
//   to the next control of the popover, not to the window behind;
// - when it closes with the keyboard inside it, or by Esc, the keyboard goes back to the control it came
//   from: its anchor unless the owner names another (an anchor rebuilt while it was open).
// The popover object keeps its panel and content for its whole life; closing only hides them.
//
// How a popover uses it:
//   PopoverFrame m_frame{DropdownPanel::Elevation::large, DropdownTopCorrection::never, this};
//   m_frame.body()  // lay the content out here, m_frame.setBodyHeight(431)
//   connect(&m_frame, &PopoverFrame::dismissed, this, ...);  // after every close
class PopoverFrame final : public QObject {
    Q_OBJECT

public:
    PopoverFrame(DropdownPanel::Elevation elevation, DropdownTopCorrection topCorrection,
                 QObject *parent = nullptr);
    ~PopoverFrame() override;

    QWidget &body() const { return m_panel->body(); }
    DropdownPanel &panel() const { return *m_panel; }
    // A new height while shown places the panel again, so the body grows away from its anchor.
    void setBodyHeight(int height);
    // The widget that takes the keyboard when the popover opens (its search field); none keeps the focus
    // where it is.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }
    // The control that takes the keyboard back when the popover closes with the keyboard inside it or by
    // Esc; none means the anchor (or the control inside it that takes Tab).
    void setFocusReturn(std::function<QWidget *()> target) { m_focusReturn = std::move(target); }

    // Shows the panel on `edge` of `anchor`, or places it again when it is already shown.
    void present(QWidget *anchor, DropdownEdge edge = DropdownEdge::bottom);
    // Hides the panel; nothing when it is not shown.
    void dismiss() { close(Qt::OtherFocusReason); }
    bool isShown() const { return m_shown; }

    // The anchor's rectangle in its window's coordinates as it was when the popover was presented.
    QRect anchorRect() const { return m_anchorRect; }
    QWidget *anchor() const { return m_anchor; }

signals:
    // After every close, whatever closed it.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Hides the panel; the keyboard, when it was inside, goes back with `reason`. Esc hands it back always.
    void close(Qt::FocusReason reason, bool returnFocus = false);
    void place();
    bool isInsidePanel(const QWidget *widget) const;
    bool isOnAnchor(const QWidget *widget) const;
    // Whether a key sent to `receiver` is one typed in the panel's window.
    bool isForPanelWindow(const QObject &receiver) const;
    // Tab, Shift+Tab, Down or Up among the panel's controls; false for any other key.
    bool moveKeyboard(const QKeyEvent &event);
    // The keyboard to the panel's next (`step` 1) or previous (-1) control, round at the ends; the first or
    // last from outside the panel. False when the panel has no control to take it.
    bool stepKeyboard(int step);
    // The panel's controls that Tab visits, in reading order.
    QList<QWidget *> keyboardStops() const;
    // Where `widget` comes in the panel's reading order (compared as a pair).
    std::pair<int, int> readingPlace(const QWidget &widget) const;
    QWidget *focusReturnTarget() const;

    QPointer<DropdownPanel> m_panel; // owned; in the anchor's window while shown, parentless otherwise
    DropdownTopCorrection m_topCorrection;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_initialFocus;
    std::function<QWidget *()> m_focusReturn;
    QRect m_anchorRect;
    DropdownEdge m_edge = DropdownEdge::bottom;
    bool m_shown = false;
};

} // namespace tarvel
