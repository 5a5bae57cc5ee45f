#pragma once

#include "shell/modalbackdrop.h"
#include "shell/modalcard.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

namespace tarvel {

// One modal on screen: its backdrop over the host (the whole window, or the card it was opened from) and
// its card centred on that host, with the fade and rise in and out. Both are child widgets of the window's
// content, so they work alike on every windowing system and in headless tests. Destroying the overlay
// removes both at once.
class ModalOverlay final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fadeInDuration{120};
    static constexpr std::chrono::milliseconds fadeOutDuration{100};
    // The card rises into place by this many pixels as it fades in, and sinks by as much as it leaves.
    static constexpr int riseDistance = 8;
    // A card keeps this far inside the window: one larger than the window shrinks to fit, and a drag stops
    // where the card would leave it.
    static constexpr int windowMargin = 12;

    // `layer` is the widget the modals cover; `host` the card this one opens over, or null for the whole
    // layer. Takes ownership of `content`. `darkAppearance` picks the backdrop's dimming.
    ModalOverlay(QWidget *layer, ModalCard *host, const QString &identifier, QWidget *content, QSize size,
                 bool movable, bool darkAppearance);
    ~ModalOverlay() override;

    QString identifier() const;
    ModalCard *card() const { return m_card; }
    ModalBackdrop *backdrop() const { return m_backdrop; }
    // Null when the overlay opened over the whole layer (or its host card is gone).
    ModalCard *host() const { return m_host; }
    bool isClosing() const { return m_closing; }

    // Places the backdrop over the host and the card centred on it, moved by the user's drags, the whole
    // card inside the window.
    void layout();
    QSize size() const { return m_size; }
    // A new size for the card, laid out at once.
    void setSize(QSize size);
    // Raises both above everything shown so far, fades in and gives the card the focus.
    void fadeIn();
    // Fades out; then hides both and calls `finished`. The overlay itself stays for its owner to delete.
    // The focus, when the card still has it, goes back to where it was before the card opened.
    void fadeOut(std::function<void()> finished);

    // The control that had the focus when the card opened, while it can take the focus again; else null.
    QWidget *focusBeforeOpening() const;
    // The focus goes back to `standIn` instead of `gone`, when that is where it was before the card opened.
    void passFocusReturn(QWidget &gone, QWidget &standIn);
    // `gone`, the overlay this one opened over, leaves from under it: this one now lies over what `gone` lay
    // over, and gives the focus back where `gone` would have. Without it a notice shown over the thumbnail
    // progress card, whose card went first, gave the keyboard to no control at all as it closed.
    void takeOverFrom(const ModalOverlay &gone);
    // Gives the focus, when the card has it, back to focusBeforeOpening(), else to the card this one opened
    // over, else to nothing: hiding a focused card would hand it to whatever comes next in the window.
    // fadeOut() does this; an owner that deletes the overlay without a fade calls it first.
    void returnFocus();

signals:
    // The card moved (dragged, or its host moved): overlays opened over it follow.
    void cardMoved();

private:
    void applyProgress(double progress);
    void animate(double from, double to, std::chrono::milliseconds duration, bool easeOut,
                 std::function<void()> finished);

    QWidget *m_layer;
    QPointer<ModalCard> m_host;
    QPointer<ModalBackdrop> m_backdrop;
    QPointer<ModalCard> m_card;
    QPointer<QWidget> m_focusBefore;
    QGraphicsOpacityEffect *m_cardOpacity = nullptr; // only while a fade runs
    QVariantAnimation *m_animation = nullptr;
    QSize m_size;
    QPoint m_dragOffset;
    double m_progress = 0; // 0 hidden, 1 shown
    bool m_closing = false;
};

} // namespace tarvel
