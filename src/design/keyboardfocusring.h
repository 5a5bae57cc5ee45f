#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QWidget;

namespace tarvel {

// Whether a control's focus came from the keyboard, and the ring that shows it then. Made as a child of
// the control, it watches the control's focus and repaints it; the control paints it last. A click, a
// card giving its first focus or the code moving the focus shows no ring; Tab and Shift+Tab do, and the
// ring survives the window losing and regaining activation or a menu opening over it, as the focus does.
class KeyboardFocusRing final : public QObject {
    Q_OBJECT
public:
    explicit KeyboardFocusRing(QWidget *control);

    bool isShown() const;
    // Draws the ring around `rect` when it is shown.
    void paint(QPainter &painter, const QRectF &rect, double radius) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_control;
    bool m_fromKeyboard = false;
};

} // namespace tarvel
