#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace tarvel {

// The translucent sheet behind a modal card: it dims what lies below (the whole window, or the card the
// modal was opened from) and swallows every click, wheel and hover meant for it. A click never closes the
// modal; it only gives the modal's card the focus back.
class ModalBackdrop final : public QWidget {
    Q_OBJECT

public:
    // The dimming colour: black at 18 % over a light window, 35 % over a dark one. It is taken when the
    // modal opens and kept while it is shown.
    static QColor dimColor(bool darkAppearance);

    ModalBackdrop(QColor color, int cornerRadius, QWidget *parent);

    // The widget that takes the focus when the backdrop is clicked.
    void setRefocusTarget(QWidget *target) { m_refocusTarget = target; }
    QWidget *refocusTarget() const { return m_refocusTarget; }

    QColor color() const { return m_color; }
    int cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(int radius);

    // 0 to 1, for the fades.
    void setOpacity(double opacity);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QColor m_color;
    int m_cornerRadius = 0;
    double m_opacity = 1;
    QPointer<QWidget> m_refocusTarget;
};

} // namespace tarvel
