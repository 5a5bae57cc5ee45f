/*
 * Floats a fading scroll bar over its parent, while QScrollBar keeps the value, the range and the
 * dragging. Once follow has named an area, range changes and resizes there copy its own bar's
 * state here, and the value travels both ways between the two bars. Scrolling, hovering and
 * releasing feed one opacity, which an animation moves and paintEvent reads; a delayed call starts
 * the fade-out unless the bar is held by then. syncWithArea reads the followed area, so follow
 * must set it first.
 */
#include "browser/grid/overlayscrollbar.h"

#include "design/tokencolors.h"
#include "platform/clock.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace tarvel {
namespace {

constexpr double restingKnobAlpha = 0.3;
constexpr double heldKnobAlpha = 0.5;
constexpr double heldTrackAlpha = 0.06;
constexpr int minimumKnobLength = 24;

QColor strongWithAlpha(double alpha) {
    QColor color = colors::contentStrong().resolve();
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

OverlayScrollBar::OverlayScrollBar(Clock &clock, QWidget *parent, Qt::Orientation orientation)
    : QScrollBar(orientation, parent)
    , m_clock(clock) {
    // The bar paints only its knob and track, so Qt must draw what lies beneath it and fill no
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setCursor(Qt::ArrowCursor);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(this, &QScrollBar::valueChanged, this, &OverlayScrollBar::flash);
}

void OverlayScrollBar::follow(QAbstractScrollArea &area) {
    m_area = &area;
    // setParent hides a widget; the setVisible in syncWithArea brings it back.
    setParent(&area);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *scrollBar = area.verticalScrollBar();
    connect(scrollBar, &QScrollBar::rangeChanged, this, &OverlayScrollBar::syncWithArea);
    // The two connections do not chase each other: setValue sends valueChanged only when the value
    // really changes.
    connect(scrollBar, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, scrollBar, &QScrollBar::setValue);
    // A resize can leave the range unchanged and send no rangeChanged, though the edge has moved.
    area.installEventFilter(this);
    syncWithArea();
}

void OverlayScrollBar::syncWithArea() {
    const QScrollBar *scrollBar = m_area->verticalScrollBar();
    // The range goes before the value, since setValue clamps: 900 set against QScrollBar's initial
    // maximum of 99 would become 99, and the connection would scroll the area there.
    setRange(scrollBar->minimum(), scrollBar->maximum());
    setPageStep(scrollBar->pageStep());
    setSingleStep(scrollBar->singleStep());
    setValue(scrollBar->value());
    keepToEdgeOf(m_area->size());
    setVisible(scrollBar->maximum() > scrollBar->minimum());
    // The area's viewport is a sibling of the bar and would otherwise be able to cover it.
    raise();
}

void OverlayScrollBar::keepToEdgeOf(QSize parentSize) {
    // A vertical bar in a 400 x 300 parent gets x 388, y 2, width 12 and height 296.
    if (orientation() == Qt::Vertical)
        setGeometry(parentSize.width() - barWidth, edgeInset, barWidth, parentSize.height() - 2 * edgeInset);
    else
        setGeometry(edgeInset, parentSize.height() - barWidth, parentSize.width() - 2 * edgeInset, barWidth);
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event) {
    // The type first: the area's own destructor still sends events (its focus going), and reading the
    // pointer as a scroll area then would name an object that is no longer one.
    if (event->type() == QEvent::Resize && watched == m_area)
        syncWithArea();
    return QScrollBar::eventFilter(watched, event);
}

void OverlayScrollBar::flash() {
    fadeTo(1);
    scheduleHide();
}

// Each call replaces the pending one, so the delay counts from the last activity. Holding is
// tested when the delay ends.
void OverlayScrollBar::scheduleHide() {
    m_hide.cancel();
    m_hide = m_clock.callAfter(std::chrono::milliseconds(hideDelayMs), this, [this] {
        if (!isHeld())
            fadeTo(0);
    });
}

void OverlayScrollBar::fadeTo(double opacity) {
    // Scrolling asks for 1 again and again; restarting each time would keep the fade from
    // finishing.
    if (m_fade.state() == QAbstractAnimation::Running && m_fade.endValue().toDouble() == opacity)
        return;
    // Stopped before the comparison, so that a fade to 0 that has not yet left 1 cannot carry on.
    m_fade.stop();
    if (m_opacity == opacity)
        return;
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(opacity);
    m_fade.setDuration(fadeMs);
    m_fade.start();
}

void OverlayScrollBar::enterEvent(QEnterEvent *event) {
    QScrollBar::enterEvent(event);
    m_hovered = true;
    fadeTo(1);
    update();
}

void OverlayScrollBar::leaveEvent(QEvent *event) {
    QScrollBar::leaveEvent(event);
    m_hovered = false;
    scheduleHide();
    update();
}

void OverlayScrollBar::mousePressEvent(QMouseEvent *event) {
    QScrollBar::mousePressEvent(event);
    update();
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    QScrollBar::mouseReleaseEvent(event);
    // A hide that came due while the slider was down did nothing, so the release schedules
    // another.
    scheduleHide();
    update();
}

void OverlayScrollBar::paintEvent(QPaintEvent *) {
    if (m_opacity <= 0 || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style decides where the knob lies (so dragging it matches); the look is ours.
    const QRect slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const bool held = isHeld();
    const bool vertical = orientation() == Qt::Vertical;
    const double knobWidth = held ? hoveredKnobWidth : restingKnobWidth;
    // The outer edge stays put and the knob widens inwards: in 12 pixels it spans 4 to 10 at rest
    // and 2 to 10 when held.
    const double across = (vertical ? width() : height()) - edgeInset - knobWidth;
    const double radius = knobWidth / 2;
    // A stretch of the knob's lane, measured along the bar.
    const auto lane = [&](double start, double length) {
        return vertical ? QRectF(across, start, knobWidth, length) : QRectF(start, across, length, knobWidth);
    };
    // QRect's bottom and right name the last pixel inside, hence the + 1 in the track's length.
    const double grooveStart = vertical ? groove.top() : groove.left();
    const double grooveEnd = vertical ? groove.bottom() : groove.right();
    const double knobLength = std::max(vertical ? slider.height() : slider.width(), minimumKnobLength);
    // Lengthening a short knob could push it past the groove: with the groove ending at 295, a
    // slider at 285 of length 10 becomes 24 long and starts at 271.
    const double knobStart =
        std::min(double(vertical ? slider.top() : slider.left()), grooveEnd - knobLength);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This multiplies the brush alpha: a resting knob halfway through its fade shows at 0.15.
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    if (held) {
        painter.setBrush(strongWithAlpha(heldTrackAlpha));
        painter.drawRoundedRect(lane(grooveStart, grooveEnd - grooveStart + 1), radius, radius);
    }
    painter.setBrush(strongWithAlpha(held ? heldKnobAlpha : restingKnobAlpha));
    painter.drawRoundedRect(lane(knobStart, knobLength), radius, radius);
}

} // namespace tarvel
