/*
 * Drives one modal through a single number, m_progress, which runs between 0 and 1: animate()
 * feeds it to applyProgress(), which sets the opacities and has layout() turn it into the card's
 * vertical offset. Drags, new sizes and a changed host go through layout() too, and its
 * cardMoved() lets overlays above follow. fadeIn() records the focused widget, and returnFocus()
 * relies on that record on the way out. Backdrop, card and host are guarded pointers, so code that
 * can run after one is destroyed tests it first.
 */
#include "shell/modaloverlay.h"

#include "shell/modalbackdrop.h"
#include "shell/modalcard.h"
#include "design/lastinputorigin.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tarvel {

ModalOverlay::ModalOverlay(QWidget *layer, ModalCard *host, const QString &identifier, QWidget *content,
                           QSize size, bool movable, bool darkAppearance)
    : QObject(layer)
    , m_layer(layer)
    , m_host(host)
    , m_size(size) {
    // Over a card the backdrop takes the card's rounding; the window's content itself has square corners.
    m_backdrop = new ModalBackdrop(ModalBackdrop::dimColor(darkAppearance), host ? ModalCard::cornerRadius : 0,
                                   layer);
    m_card = new ModalCard(identifier, content, movable, layer);
    m_backdrop->setRefocusTarget(m_card);
    connect(m_card, &ModalCard::dragged, this, [this](QPoint delta) {
        m_dragOffset += delta;
        layout();
    });
    layout();
}

ModalOverlay::~ModalOverlay() {
    // The layer, as parent, may have destroyed either one already; its pointer is then null and
    // delete does nothing.
    delete m_card;
    delete m_backdrop;
}

QString ModalOverlay::identifier() const { return m_card ? m_card->identifier() : QString(); }

void ModalOverlay::layout() {
    if (!m_card || !m_backdrop)
        return;
    const QRect hostRect = m_host ? m_host->panelRect() : m_layer->rect();
    m_backdrop->setGeometry(hostRect);
    const QRect window = m_layer->rect().adjusted(windowMargin, windowMargin, -windowMargin, -windowMargin);
    QRect panel(QPoint(0, 0), m_size.boundedTo(window.size()));
    panel.moveCenter(hostRect.center());
    const QPoint centred = panel.topLeft();
    panel.translate(m_dragOffset);
    // For a layer 1000 wide and a card 400 wide, left is held between 12 and 588. Centred at 300
    // and dragged by 500, the card stops at 588, and the stored offset becomes 288.
    panel.moveLeft(std::clamp(panel.left(), window.left(), std::max(window.left(), window.right() - panel.width() + 1)));
    panel.moveTop(std::clamp(panel.top(), window.top(), std::max(window.top(), window.bottom() - panel.height() + 1)));
    // A drag past the edge is forgotten, so dragging back moves the card at once.
    m_dragOffset = panel.topLeft() - centred;
    // Added after the offset is stored, or the rise would be counted as a drag. At progress 0.25
    // the card sits 6 pixels low.
    const int sink = int(std::lround(riseDistance * (1.0 - m_progress)));
    panel.translate(0, sink);
    m_card->setPanelRect(panel);
    emit cardMoved();
}

void ModalOverlay::setSize(QSize size) {
    m_size = size;
    layout();
}

void ModalOverlay::fadeIn() {
    // Read before focusFirstControl() moves the focus into the card.
    m_focusBefore = QApplication::focusWidget();
    m_backdrop->raise();
    m_card->raise();
    // Made transparent before show(), so the card never appears at full strength first.
    applyProgress(0);
    m_backdrop->show();
    m_card->show();
    m_card->activateWindow();
    m_card->focusFirstControl();
    animate(0, 1, fadeInDuration, true, {});
}

void ModalOverlay::fadeOut(std::function<void()> finished) {
    // Set before the focus moves: ModalStack::keyCard() skips a closing base overlay, and would
    // otherwise have the focus pulled back into this card.
    m_closing = true;
    returnFocus();
    // Starts from the current progress, so closing during the fade in causes no jump.
    animate(m_progress, 0, fadeOutDuration, false, [this, finished = std::move(finished)] {
        if (m_card)
            m_card->hide();
        if (m_backdrop)
            m_backdrop->hide();
        if (finished)
            finished();
    });
}

QWidget *ModalOverlay::focusBeforeOpening() const {
    QWidget *control = m_focusBefore;
    if (!control || (m_card && m_card->isAncestorOf(control)) || !control->isVisible() || !control->isEnabled() ||
        control->focusPolicy() == Qt::NoFocus)
        return nullptr;
    return control;
}

void ModalOverlay::passFocusReturn(QWidget &gone, QWidget &standIn) {
    if (m_focusBefore == &gone)
        m_focusBefore = &standIn;
}

void ModalOverlay::takeOverFrom(const ModalOverlay &gone) {
    // Needs `gone` still alive, since deleting its card would null m_host and lose the match. The
    // null test comes first because two null pointers would compare equal.
    if (!gone.m_card || m_host != gone.m_card)
        return;
    m_host = gone.m_host;
    if (m_focusBefore == nullptr || m_focusBefore == gone.m_card || gone.m_card->isAncestorOf(m_focusBefore))
        m_focusBefore = gone.m_focusBefore;
    if (m_backdrop)
        m_backdrop->setCornerRadius(m_host ? ModalCard::cornerRadius : 0);
    layout();
}

void ModalOverlay::returnFocus() {
    QWidget *focus = QApplication::focusWidget();
    if (!m_card || !focus || !m_card->isAncestorOf(focus))
        return;
    // Back where the user was, ringed when a key closed the card.
    if (QWidget *control = focusBeforeOpening())
        control->setFocus(LastInputOrigin::shared().focusReason());
    else if (m_host)
        m_host->content()->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

void ModalOverlay::applyProgress(double progress) {
    m_progress = progress;
    if (m_backdrop)
        m_backdrop->setOpacity(progress);
    if (!m_card)
        return;
    if (progress >= 1.0) {
        // A graphics effect renders the card off screen: drop it once the card is fully shown.
        m_card->setGraphicsEffect(nullptr);
        // The call above deleted the effect, so the raw pointer must be cleared with it.
        m_cardOpacity = nullptr;
    } else {
        if (!m_cardOpacity) {
            m_cardOpacity = new QGraphicsOpacityEffect(m_card);
            m_card->setGraphicsEffect(m_cardOpacity);
        }
        m_cardOpacity->setOpacity(progress);
    }
    layout();
}

void ModalOverlay::animate(double from, double to, std::chrono::milliseconds duration, bool easeOut,
                           std::function<void()> finished) {
    // A fade still running is dropped here without its `finished` being called.
    delete m_animation;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this, to, finished = std::move(finished)] {
        applyProgress(to);
        // Deleted later because this runs inside the animation's own signal.
        m_animation->deleteLater();
        m_animation = nullptr;
        if (finished)
            finished();
    });
    m_animation->start();
}

} // namespace tarvel
