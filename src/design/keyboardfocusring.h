#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QWidget;

namespace tarvel {

// Whether a control's focus came from the keyboard, and the ring that shows it then. Made as a child of
// the control, it watches the control's focus and repaints it; the control paints it last.
//
// The one rule for every ring: the focus came in for Tab, Shift+Tab or a shortcut, while the user's last
// input was a key (LastInputOrigin). So code that moves the focus in answer to a key shows the ring where
// the focus lands, and the same code after a click (a card closing, a row removed under the focus) shows
// none; a click or a card giving its first focus never does. A press of the pointer anywhere takes the
// ring away, as the user has left the keyboard. The ring survives the window losing and regaining
// activation or a menu opening over it, as the focus does.
class KeyboardFocusRing final : public QObject {
    Q_OBJECT
public:
    // How far in from a control's edge the ring and its lining reach: text kept this far in stays clear of
    // the ring.
    static constexpr int room = 4;

    explicit KeyboardFocusRing(QWidget *control);
    // The ring of `control` as `drawer`, a view around it, paints it: `drawer` is repainted as the ring
    // comes and goes. For a text field, whose text reaches its own edges, the ring goes round its box.
    static KeyboardFocusRing *paintedBy(QWidget *control, QWidget *drawer);

    bool isShown() const;
    // Draws the ring around `rect` when it is shown.
    void paint(QPainter &painter, const QRectF &rect, double radius) const;

signals:
    // The ring appeared or went. The control is repainted; a view that draws the ring elsewhere listens.
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFromKeyboard(bool fromKeyboard);

    QWidget *m_control;
    bool m_fromKeyboard = false;
    bool m_reportedShown = false;
};

} // namespace tarvel
