// The stack of notification cards at the bottom of the sidebar.

#include "browser/sidebar/sidebarcardstackview.h"

#include "browser/sidebar/sidebarnotificationcardview.h"
#include "design/appiconbutton.h"
#include "design/lastinputorigin.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QRegion>
#include <QVariantAnimation>

#include <cmath>

namespace tarvel {

// Keeps a list of cards in front-to-back order and lays them out by hand, with no layout object.
// Adding, swapping, removing or resizing ends in layoutCards, which sets the view's height, places
// the cards and refreshes the mask. Dismissals run one at a time: dismissCard queues a card,
// startNextDismissal fades the first in the queue, and the end of that fade deletes the card and
// starts the next. While m_fading holds a card, swaps are ignored and new dismissals only queue.
SidebarCardStackView::SidebarCardStackView(QWidget *parent)
    : QWidget(parent) {}

// Cards are held by QPointer, so one deleted elsewhere turns null and is left out here.
QList<SidebarNotificationCardView *> SidebarCardStackView::cards() const {
    QList<SidebarNotificationCardView *> live;
    for (const auto &card : m_cards) {
        if (card)
            live.append(card);
    }
    return live;
}

// The back cards all rest at the same place, 8 pixels above the front one, so a third card adds no
// height: 68 + 8 = 76 for two or for five.
int SidebarCardStackView::stackHeight() const {
    const qsizetype count = cards().size();
    return count == 0 ? 0 : count == 1 ? 68 : 76;
}

// Deleting a card that is fading also deletes its animation, a child of the card, so its finished
// handler never runs and m_fading turns null by itself.
void SidebarCardStackView::setCards(const QList<SidebarNotificationCardView *> &cards) {
    for (SidebarNotificationCardView *card : this->cards())
        delete card;
    m_cards.clear();
    m_pendingDismissals.clear();
    for (SidebarNotificationCardView *card : cards)
        adopt(card);
    layoutCards();
}

void SidebarCardStackView::addCard(SidebarNotificationCardView *card) {
    adopt(card);
    layoutCards();
}

void SidebarCardStackView::adopt(SidebarNotificationCardView *card) {
    card->setParent(this);
    m_cards.append(card);
    // Placed again, lifted, while its hover raises it.
    connect(card, &SidebarNotificationCardView::hoverRaiseChanged, this,
            [this, card] { placeCard(card, card->isBackCard()); });
}

void SidebarCardStackView::dismissFrontCard() {
    const QList<SidebarNotificationCardView *> live = cards();
    if (!live.isEmpty())
        dismissCard(live.first());
}

void SidebarCardStackView::dismissCard(SidebarNotificationCardView *card) {
    if (!card || !cards().contains(card) || m_pendingDismissals.contains(card) || m_fading == card)
        return;
    m_pendingDismissals.append(card);
    if (!isAnimating())
        startNextDismissal();
}

void SidebarCardStackView::startNextDismissal() {
    while (!m_pendingDismissals.isEmpty() && !m_pendingDismissals.first())
        m_pendingDismissals.removeFirst();
    if (m_pendingDismissals.isEmpty())
        return;
    // Set before the fade starts, so a dismissal asked for meanwhile queues instead of starting a
    // second fade.
    m_fading = m_pendingDismissals.takeFirst();
    // A back card draws itself at its own opacity; the fade multiplies that.
    fadeOutWidget(m_fading, fadeMilliseconds, [this] {
        SidebarNotificationCardView *gone = m_fading;
        m_fading = nullptr;
        const QWidget *focus = QApplication::focusWidget();
        const bool keyboardOnGone = focus && (focus == gone || gone->isAncestorOf(focus));
        // Removed before layoutCards, so the next card already counts as the front one when
        // passKeyboardOn looks for it.
        m_cards.removeAll(gone);
        layoutCards();
        // Handed on before the card goes: a focused widget that is deleted leaves the window with no focus,
        // and the next Tab starting over at its first control.
        if (keyboardOnGone) {
            gone->setFocusPolicy(Qt::NoFocus); // no stop now: the walk back to the control above passes it
            passKeyboardOn();
        }
        delete gone;
        if (cards().isEmpty()) {
            m_pendingDismissals.clear();
            if (onStackEmpty)
                onStackEmpty();
            return;
        }
        startNextDismissal();
    });
}

void SidebarCardStackView::passKeyboardOn() {
    const QList<SidebarNotificationCardView *> live = cards();
    if (live.isEmpty()) {
        // Where Shift+Tab goes from the card: the control above the stack.
        focusNextPrevChild(false);
        return;
    }
    SidebarNotificationCardView *front = live.first();
    QWidget *stop =
        front->focusPolicy() & Qt::TabFocus ? static_cast<QWidget *>(front) : &front->closeButton();
    stop->setFocus(LastInputOrigin::shared().focusReason());
}

void SidebarCardStackView::fadeOut(std::function<void()> done) {
    m_fadingOut = true;
    fadeOutWidget(this, stackFadeMilliseconds, std::move(done));
}

// The widget owns both the effect and the animation, so a widget deleted midway takes its fade
// with it and `finished` is not called. With the default linear easing, opacity is 0.5 at 125 of
// 250 ms.
void SidebarCardStackView::fadeOutWidget(QWidget *widget, int milliseconds, std::function<void()> finished) {
    auto *opacity = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(opacity);
    auto *fade = new QVariantAnimation(widget);
    fade->setDuration(milliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant &value) { opacity->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, std::move(finished));
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SidebarCardStackView::bringToFront(SidebarNotificationCardView *card) {
    const qsizetype index = m_cards.indexOf(card);
    // An index of -1 is a card not in the stack, 0 the front card itself. With A, B, C in the
    // list, raising C gives C, B, A.
    if (isAnimating() || index <= 0)
        return;
    for (SidebarNotificationCardView *each : cards())
        each->resetHover();
    m_cards.swapItemsAt(0, index);
    layoutCards();
}

void SidebarCardStackView::layoutCards() {
    const QList<SidebarNotificationCardView *> live = cards();
    // A changed height can bring resizeEvent, and so layoutCards, in again from inside this call;
    // that inner pass finds the height already right and goes no deeper.
    setFixedHeight(frameHeight());
    // Back to front, so the front card is drawn on top.
    for (qsizetype index = live.size() - 1; index >= 0; --index) {
        SidebarNotificationCardView *card = live[index];
        const bool back = index > 0;
        card->setBackCard(back);
        placeCard(card, back);
        QPointer<SidebarCardStackView> self(this);
        card->onBringToFront = back ? std::function<void()>([self, card] {
            if (self)
                self->bringToFront(card);
        })
                                    : std::function<void()>();
        card->show();
        card->raise();
    }
    updateMask();
}

// Measured up from the bottom edge, so the headroom stays at the top. At a width of 240 a front
// card is 208 wide and a back card 188; a hover raise lifts a card without changing its size.
void SidebarCardStackView::placeCard(SidebarNotificationCardView *card, bool back) {
    const int inset = back ? 26 : 16;
    const int bottom = back ? 24 : 16;
    const int top = height() - bottom - SidebarNotificationCardView::cardHeight - int(std::lround(card->hoverRaise()));
    card->setGeometry(inset, top, std::max(0, width() - 2 * inset), SidebarNotificationCardView::cardHeight);
    updateMask();
}

void SidebarCardStackView::updateMask() {
    QRegion visible(0, hoverHeadroom, width(), std::max(0, height() - hoverHeadroom));
    for (SidebarNotificationCardView *card : cards())
        visible += card->geometry();
    setMask(visible);
}

void SidebarCardStackView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

} // namespace tarvel
