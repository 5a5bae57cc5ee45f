#pragma once

#include "shell/modaloverlay.h"
#include "shell/modalsize.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tarvel {

class ModalCard;

// The stack of modal screens shown over the main window (every modal but the settings panel). Each modal
// is a card over a dimming backdrop that swallows clicks; a modal opened while another is shown opens
// over that one's card. Modals are found by a unique identifier — "Tarvel" + screen name + "Modal" for
// screens, "Confirm" for questions, "Info" for notices — which screens also use to know that keys are
// meant for them: only the modal whose identifier is keyIdentifier() acts on Esc and Return.
//
// How views use it (MainWindow::modalStack(), or MainWindow::containing(widget)->modalStack()):
//   stack.present("TarvelNewFolderModal", screen, ModalSize::fitted(400), /*movable*/ false);
//   // the screen's own close button:
//   stack.dismiss("TarvelNewFolderModal");
//   // a confirmation's confirm button: the action runs once the card has faded out
//   stack.dismiss("TarvelDeleteTagConfirm", true, [] { ... });
//
// A main-thread object living as long as its window's content.
class ModalStack final : public QObject {
    Q_OBJECT

public:
    // `layer` is the widget the modals cover, the main window's content.
    explicit ModalStack(QWidget *layer);
    ~ModalStack() override;

    // Shows `content` (the stack takes ownership) as the top modal, centred over the current top modal,
    // else over the base overlay (the settings panel), else over the whole window. When a modal with this
    // identifier is already shown it only gets the focus back, and `content` is deleted unused.
    void present(const QString &identifier, QWidget *content, ModalSize size, bool movable);

    // Removes the top modal when `identifier` is none or names it, then runs `completion` once the card
    // is gone (after the fade when animated). Any other identifier removes nothing, and `completion`
    // runs at once. The entry leaves the stack before the fade starts, so a modal presented meanwhile
    // (the confirm action's own, say) opens over what lies below.
    void dismiss(const std::optional<QString> &identifier, bool animated = true,
                 std::function<void()> completion = {});

    // Removes the modal with this identifier at once wherever it is in the stack, without a fade or a
    // completion, as when a modal's window is closed by itself. A card opened over it takes its place: over
    // what it lay over, giving the focus back where it would have.
    void remove(const QString &identifier);
    // The cards (the base overlay's too) that give the focus back to `gone` as they close give it to
    // `standIn` instead: a control built again in place of the one they were opened from.
    void passFocusReturn(QWidget &gone, QWidget &standIn);
    // The card that shows `widget` takes the height its screen needs now, at its width: for a screen
    // whose content grew (an error line that appeared). Nothing for a widget in no card here.
    void refitHeight(const QWidget *widget);

    QStringList identifiers() const; // bottom first
    QString topIdentifier() const;   // empty when none is shown
    bool contains(const QString &identifier) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    ModalCard *card(const QString &identifier) const;

    // The modal that receives keys: the top of the stack, else the base overlay; empty when none.
    QString keyIdentifier() const;
    // Moves the focus to the next (or previous) Tab stop of the key modal, wrapping round, as Tab does
    // there: the controls in a scroll area are stops, the area itself is none. False, moving nothing, when
    // the focus is not in the key modal.
    bool moveFocusInKeyCard(bool next);

    // The settings panel lives outside the stack but modals open over it while it is shown.
    void setBaseOverlay(ModalOverlay *overlay);
    ModalOverlay *baseOverlay() const { return m_baseOverlay; }

    // Whether the window's content is dark, for the backdrop's dimming.
    bool isDarkAppearance() const;
    QWidget *layer() const { return m_layer; }

signals:
    // A modal was added or removed.
    void stackChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The card on top: the newest modal's, else the base overlay's unless it is closing.
    ModalCard *keyCard() const;
    void followHost(ModalOverlay *overlay);
    void layoutAll();

    QWidget *m_layer;
    QList<ModalOverlay *> m_entries; // bottom first; owned
    QPointer<ModalOverlay> m_baseOverlay;
};

} // namespace tarvel
