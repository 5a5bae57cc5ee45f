#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;

namespace tarvel {

class AppIconButton;
class KeyboardFocusRing;

// One notification card at the bottom of the sidebar: a small upper line, a title and a close button on
// the page colour. A click on the front card runs onClick; a click on a back card brings it forward;
// the close button (front card only) runs onDismiss. A card that is not clickable (what it opens does
// not exist yet) shows no hover and no pointing hand, and its click does nothing; it can still be closed.
// A front card that answers a click is a Tab stop before its close button: Space and Return do what the
// click does. A back card is no stop: only a sliver of it shows, too little for its ring.
class SidebarNotificationCardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardHeight = 52;
    // A card behind the front one is drawn see-through; while the pointer is on the strip of it that
    // peeks out, it rises this far with an overshoot and turns opaque.
    static constexpr double backCardOpacity = 0.7;
    static constexpr double hoverRaiseDistance = 4;
    static constexpr int hoverAnimationMilliseconds = 250;

    SidebarNotificationCardView(const QString &eyebrow, const QString &title, QWidget *parent = nullptr);

    std::function<void()> onClick;
    std::function<void()> onDismiss;
    std::function<void()> onBringToFront;

    QString eyebrow() const { return m_eyebrow; }
    QString title() const { return m_title; }
    bool isBackCard() const { return m_isBackCard; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_isClickable; }
    void setBackCard(bool back);
    AppIconButton &closeButton() const { return *m_closeButton; }
    // How far the card is lifted above its place now, in pixels; the stack places it accordingly.
    double hoverRaise() const { return m_hoverRaise; }
    double opacity() const { return m_opacity; }
    // Ends a hover at once: lowered, and at the opacity of its place.
    void resetHover();

signals:
    void hoverRaiseChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintCard(QPainter &painter);
    // What a click on the card does: a back card comes forward, a clickable front card runs onClick.
    void activate();
    // The pointer is on the card, or the keyboard's focus with its ring.
    bool isRaisedByUser() const;
    void updateLook();
    bool showsHover() const;
    // Lifts (or lowers) the back card and fades it to opaque (or back), from where it is now.
    void animateHover(bool hovered);

    QString m_eyebrow;
    QString m_title;
    bool m_isBackCard = false;
    bool m_isClickable = true;
    bool m_hovered = false;
    double m_hoverRaise = 0;
    double m_opacity = 1;
    QVariantAnimation m_raiseAnimation;
    QVariantAnimation m_opacityAnimation;
    AppIconButton *m_closeButton;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
