#pragma once

#include "platform/scheduledcall.h"

#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

class QAbstractScrollArea;

namespace tarvel {

class Clock;

// An overlay scroller: a thin rounded knob floating over the content's right padding (or, lying down,
// over its bottom edge), with no track of its own. It appears while the content scrolls or the pointer
// is over it and fades out a moment after both stop; hovered or dragged it widens and darkens. Its
// colours come from the design tokens, so it reads on the light and the dark page alike. Everything else
// (dragging, paging) is QScrollBar's.
class OverlayScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int barWidth = 12;
    static constexpr int restingKnobWidth = 6;
    static constexpr int hoveredKnobWidth = 8;
    static constexpr int edgeInset = 2;
    static constexpr int hideDelayMs = 1000;
    static constexpr int fadeMs = 200;

    OverlayScrollBar(Clock &clock, QWidget *parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

    // Stands in for `area`'s own vertical scroll bar, which is switched off so that the content keeps
    // the whole width: the knob floats over the area's right edge, follows the area's range and value
    // and scrolls it. `area` becomes the parent.
    void follow(QAbstractScrollArea &area);

    // Lies along the right edge (vertical) or the bottom edge (horizontal) of a parent of `parentSize`.
    void keepToEdgeOf(QSize parentSize);

    // Shows the knob now and lets it fade out after the delay unless the pointer holds it.
    void flash();
    // 0 while faded out, 1 while shown.
    double opacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Takes the followed area's range and value and keeps to its right edge; hidden while nothing scrolls.
    void syncWithArea();
    void fadeTo(double opacity);
    void scheduleHide();
    bool isHeld() const { return m_hovered || isSliderDown(); }

    Clock &m_clock;
    QPointer<QAbstractScrollArea> m_area;
    ScheduledCall m_hide;
    QVariantAnimation m_fade;
    double m_opacity = 0;
    bool m_hovered = false;
};

} // namespace tarvel
