// A notification card of the sidebar.

#include "browser/sidebar/sidebarnotificationcardview.h"

#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/controlkeys.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tarvel {

namespace {

constexpr double cornerRadius = 10;

// The card stack's one motion: it overshoots a little and settles.
QEasingCurve overshootCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.34, 1.56), QPointF(0.64, 1.0), QPointF(1, 1));
    return curve;
}

} // namespace

SidebarNotificationCardView::SidebarNotificationCardView(const QString &eyebrow, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_eyebrow(eyebrow)
    , m_title(title)
    , m_closeButton(new AppIconButton(QString(), QStringLiteral("close"), AppIconButtonVariant::ghost,
                                      AppIconButtonSize::small, this))
    , m_focusRing(new KeyboardFocusRing(this)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_closeButton->setToolTip(QStringLiteral("Close"));
    connect(m_closeButton, &AppIconButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    m_raiseAnimation.setDuration(hoverAnimationMilliseconds);
    m_raiseAnimation.setEasingCurve(overshootCurve());
    connect(&m_raiseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverRaise = value.toDouble();
        emit hoverRaiseChanged();
    });
    m_opacityAnimation.setDuration(hoverAnimationMilliseconds);
    m_opacityAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_opacityAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

void SidebarNotificationCardView::setBackCard(bool back) {
    const bool changed = back != m_isBackCard;
    m_isBackCard = back;
    m_closeButton->setVisible(!back);
    // A card that comes forward leaves its hover behind; every placement sets the opacity of its place.
    if (changed && !back)
        resetHover();
    m_opacityAnimation.stop();
    m_opacity = back ? backCardOpacity : 1.0;
    updateLook();
}

void SidebarNotificationCardView::resetHover() {
    m_hovered = false;
    m_raiseAnimation.stop();
    m_opacityAnimation.stop();
    m_opacity = m_isBackCard ? backCardOpacity : 1.0;
    if (m_hoverRaise != 0) {
        m_hoverRaise = 0;
        emit hoverRaiseChanged();
    }
    update();
}

void SidebarNotificationCardView::animateHover(bool hovered) {
    const auto animate = [](QVariantAnimation &animation, double from, double to) {
        animation.stop();
        animation.setStartValue(from);
        animation.setEndValue(to);
        animation.start();
    };
    animate(m_raiseAnimation, m_hoverRaise, hovered ? hoverRaiseDistance : 0.0);
    animate(m_opacityAnimation, m_opacity, hovered ? 1.0 : backCardOpacity);
}

void SidebarNotificationCardView::setClickable(bool clickable) {
    m_isClickable = clickable;
    updateLook();
}

void SidebarNotificationCardView::updateLook() {
    // A back card always answers a click: it comes forward. Only a front card is a Tab stop: of a card
    // behind, a sliver shows, where its ring could not be seen. It comes forward, and into the Tab order,
    // when the card in front is closed.
    const bool answersClick = m_isClickable || m_isBackCard;
    setCursor(answersClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_isClickable && !m_isBackCard ? Qt::TabFocus : Qt::NoFocus);
    update();
}

bool SidebarNotificationCardView::showsHover() const { return isRaisedByUser() && (m_isClickable || m_isBackCard); }

bool SidebarNotificationCardView::isRaisedByUser() const { return m_hovered || m_focusRing->isShown(); }

void SidebarNotificationCardView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QSize button = m_closeButton->sizeHint();
    m_closeButton->setGeometry(width() - 6 - button.width(), 6, button.width(), button.height());
}

void SidebarNotificationCardView::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    const bool wasRaised = isRaisedByUser();
    m_hovered = true;
    if (m_isBackCard && !wasRaised)
        animateHover(true);
    update();
}

void SidebarNotificationCardView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    if (m_isBackCard && !isRaisedByUser())
        animateHover(false);
    update();
}

void SidebarNotificationCardView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        activate();
}

void SidebarNotificationCardView::keyPressEvent(QKeyEvent *event) {
    if (!isPressKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        activate();
}

void SidebarNotificationCardView::activate() {
    if (m_isBackCard) {
        if (onBringToFront)
            onBringToFront();
    } else if (m_isClickable && onClick) {
        onClick();
    }
}

void SidebarNotificationCardView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (m_opacity >= 1.0) {
        paintCard(painter);
        m_focusRing->paint(painter, QRectF(rect()), cornerRadius);
        return;
    }
    // The card is drawn whole and then laid down see-through: drawn layer by layer at that opacity, its
    // fills would add up to a nearly opaque card.
    const qreal scale = devicePixelRatioF();
    QPixmap layer(size() * scale);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    QPainter layerPainter(&layer);
    paintCard(layerPainter);
    layerPainter.end();
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, layer);
    painter.setOpacity(1);
    m_focusRing->paint(painter, QRectF(rect()), cornerRadius);
}

void SidebarNotificationCardView::paintCard(QPainter &painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Three layers: the page colour, the secondary fill (brighter on hover) and a faint tint.
    painter.fillPath(shape, colors::surfacePage().resolve());
    painter.fillPath(shape, (showsHover() ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault()).resolve());
    const bool dark = Appearance::shared().isDark();
    painter.fillPath(shape, dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, m_isBackCard && showsHover() ? 15 : 10));

    const int textRight = width() - 16 - (m_isBackCard ? 0 : 20);
    painter.setFont(fonts::system(11));
    painter.setPen(colors::contentSubtle().resolve());
    const QRect eyebrowBox(16, 10, std::max(0, textRight - 16), 14);
    painter.drawText(eyebrowBox, Qt::AlignLeft | Qt::AlignVCenter, m_eyebrow);
    painter.setFont(fonts::system(12));
    // The title of a card that opens nothing is drawn as quietly as its upper line.
    painter.setPen((m_isClickable || m_isBackCard ? colors::contentStrong() : colors::contentSubtle()).resolve());
    const QRect titleBox(16, eyebrowBox.bottom() + 3, std::max(0, textRight - 16), 16);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, titleBox.width()));
}

} // namespace tarvel
