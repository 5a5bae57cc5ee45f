/*
 * A KeyboardFocusRing tied to the control decides when the ring shows and signals each change.
 * This layer repaints on that signal and draws the ring along its own rectangle, which an event
 * filter keeps equal to the area's.
 */
#include "browser/content/gridfocusring.h"

#include "design/keyboardfocusring.h"

#include <QEvent>
#include <QPainter>

namespace tarvel {

namespace {

constexpr double ringRadius = 6;

} // namespace

GridFocusRing::GridFocusRing(QWidget &control, QWidget &area)
    : QWidget(&area)
    , m_ring(new KeyboardFocusRing(&control)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area.rect());
    area.installEventFilter(this);
    connect(m_ring, &KeyboardFocusRing::shownChanged, this, qOverload<>(&QWidget::update));
    raise();
}

bool GridFocusRing::isShown() const { return m_ring->isShown(); }

bool GridFocusRing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Children added to the area since the last raise lie above the layer and would cover the
        // ring, so a resize also lifts it back on top.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void GridFocusRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    m_ring->paint(painter, QRectF(rect()), ringRadius);
}

} // namespace tarvel
