#include "shell/modalcard.h"

#include "shell/tabstops.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

// Layered translucent rounded rectangles read as one soft shadow, dropped slightly below the card.
QPixmap makeShadow(QSize widgetSize, qreal devicePixelRatio) {
    QPixmap pixmap(widgetSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(QPointF(0, 0), QSizeF(widgetSize))
                            .adjusted(ModalCard::shadowMargin, ModalCard::shadowMargin, -ModalCard::shadowMargin,
                                      -ModalCard::shadowMargin)
                            .translated(0, 6);
    constexpr int layers = 18;
    for (int i = layers; i >= 1; --i) {
        const qreal spread = i;
        QColor color(0, 0, 0);
        color.setAlphaF(0.10f / layers * float(layers - i + 1) / 2.0f);
        QPainterPath path;
        path.addRoundedRect(card.adjusted(-spread, -spread, spread, spread), ModalCard::cornerRadius + spread,
                            ModalCard::cornerRadius + spread);
        painter.fillPath(path, color);
    }
    return pixmap;
}

bool takesTyping(const QWidget *widget) {
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace

void ModalCard::focusFirstControl() {
    if (const QWidget *proxy = m_content->focusProxy()) {
        m_content->setFocus(takesTyping(proxy) ? Qt::TabFocusReason : Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget *> stops = tabStops();
    const auto field = std::find_if(stops.begin(), stops.end(), takesTyping);
    if (field != stops.end())
        (*field)->setFocus(Qt::TabFocusReason);
    else
        m_content->setFocus(Qt::OtherFocusReason);
}

void ModalCard::wrapTabFocus(bool forward) {
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        m_content->setFocus(Qt::OtherFocusReason);
    else if (forward)
        stops.first()->setFocus(Qt::TabFocusReason);
    else
        stops.last()->setFocus(Qt::BacktabFocusReason);
}

QList<QWidget *> ModalCard::tabStops() const { return tabstops::in({m_content}); }

ModalCard::ModalCard(const QString &identifier, QWidget *content, bool movable, QWidget *parent)
    : QWidget(parent)
    , m_identifier(identifier)
    , m_content(content)
    , m_movable(movable)
    , m_fill(palette().color(QPalette::Window)) {
    setObjectName(identifier);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    layout->setSpacing(0);
    layout->addWidget(content);
    // The screen draws on the card's fill, so its own background must stay unpainted (or its corners
    // would poke out of the rounding).
    content->setAutoFillBackground(false);
    // The screen holds the focus while it is the top modal, so its own key handling sees the keys. A
    // screen with a focus proxy passes its policy on to the proxy: that control keeps its own.
    if (!content->focusProxy() && content->focusPolicy() == Qt::NoFocus)
        content->setFocusPolicy(Qt::ClickFocus);
}

// The screen goes while the card is still a card: a screen closes the sheets it opened as it goes, and each
// sheet hands the focus back to its host, this card, which must not be half destroyed by then.
ModalCard::~ModalCard() { delete m_content.data(); }

QRect ModalCard::panelRect() const {
    return geometry().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void ModalCard::setPanelRect(const QRect &rect) {
    setGeometry(rect.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
}

void ModalCard::setFillColor(const QColor &color) {
    m_fill = color;
    update();
}

const QPixmap &ModalCard::shadow() {
    const qreal ratio = devicePixelRatioF();
    if (m_shadow.isNull() || m_shadow.size() != size() * ratio)
        m_shadow = makeShadow(size(), ratio);
    return m_shadow;
}

void ModalCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, shadow());

    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(path, m_fill);

    QColor hairline = palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.12f);
    painter.setPen(QPen(hairline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void ModalCard::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (m_movable && event->button() == Qt::LeftButton)
        m_dragOrigin = event->globalPosition().toPoint();
}

void ModalCard::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!m_dragOrigin)
        return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - *m_dragOrigin;
    m_dragOrigin = now;
    if (!delta.isNull())
        emit dragged(delta);
}

void ModalCard::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    m_dragOrigin.reset();
}

} // namespace tarvel
