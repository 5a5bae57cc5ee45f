#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarvel {

class SidebarNotificationCardView;

// The notification cards at the bottom of the sidebar, the first in front and the others peeking out
// 8 pixels above it, 10 pixels narrower on each side. A dismissed card fades out over 0.25 s; a
// dismissal asked for while another runs waits its turn instead of being lost; the keyboard on a card
// that goes stays in the sidebar (passKeyboardOn). onStackEmpty runs once
// the last card has gone; the owner then fades the empty stack out (fadeOut) before taking it away.
//
// A hovered back card rises above the stack's top, so the view reaches hoverHeadroom pixels higher than
// the stack; that band takes no clicks and shows nothing but a risen card.
class SidebarCardStackView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMilliseconds = 250;
    static constexpr int stackFadeMilliseconds = 200;
    static constexpr int hoverHeadroom = 4;

    explicit SidebarCardStackView(QWidget *parent = nullptr);

    std::function<void()> onStackEmpty;

    // Replaces the cards at once (the stack takes ownership); does not run onStackEmpty.
    void setCards(const QList<SidebarNotificationCardView *> &cards);
    // Puts the card at the back (in front when it is the only one).
    void addCard(SidebarNotificationCardView *card);
    void dismissCard(SidebarNotificationCardView *card);
    void dismissFrontCard();
    // Fades the whole stack out over 0.2 s, then runs `done` (not when the stack is gone by then).
    void fadeOut(std::function<void()> done);
    bool isFadingOut() const { return m_fadingOut; }
    // Swaps a back card with the front card.
    void bringToFront(SidebarNotificationCardView *card);

    QList<SidebarNotificationCardView *> cards() const;
    bool isAnimating() const { return m_fading != nullptr; }
    // 0 without cards, 68 with one, 76 with more.
    int stackHeight() const;
    // The view's height: the stack and the headroom above it.
    int frameHeight() const { return stackHeight() + hoverHeadroom; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void adopt(SidebarNotificationCardView *card);
    void layoutCards();
    void placeCard(SidebarNotificationCardView *card, bool back);
    // Clicks and paint reach the stack itself and the cards risen into the headroom, nothing else there.
    void updateMask();
    void startNextDismissal();
    // The keyboard was on a card that is going: it goes to the card that comes to the front (to its close
    // button when the card answers no click), else to the control above the stack, ringed when a key closed
    // the card.
    void passKeyboardOn();
    // Fades `widget` from opaque to transparent over `milliseconds`, then runs `finished`.
    void fadeOutWidget(QWidget *widget, int milliseconds, std::function<void()> finished);

    QList<QPointer<SidebarNotificationCardView>> m_cards;
    QList<QPointer<SidebarNotificationCardView>> m_pendingDismissals;
    QPointer<SidebarNotificationCardView> m_fading;
    bool m_fadingOut = false;
};

} // namespace tarvel
