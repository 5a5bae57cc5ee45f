#pragma once

#include "design/tarvelbutton.h"
#include "library/importfailurenotice.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvel {

class ModalStack;

// A question, notice or error shown as a ConfirmationModal card on the window's modal stack, with the
// closing rules every such card follows: Cancel (and Esc) closes it; the confirm button (and Return)
// closes it and runs `confirmAction` once the card has faded out, so what the action shows opens over
// the window and not over a card that is leaving. Both do nothing once the stack is gone.
//
//   presentConfirmation(window.modalStack(), {"TarvelDeleteTagConfirm", tr("Delete tag"), message,
//                                             tr("Delete"), TarvelButtonVariant::danger, true, "trash",
//                                             [=] { manager.deleteTag(id); }});
//   presentConfirmation(stack, ConfirmationPrompt::notice("TarvelOpenLibraryError",
//                                                         tr("Failed to open library"), error));
struct ConfirmationPrompt {
    QString identifier; // "Tarvel" + a name ending in "Confirm", "Info" or "Error"
    QString title;
    QString message;
    QString confirmTitle;
    TarvelButtonVariant confirmVariant = TarvelButtonVariant::primary;
    bool showsCancel = true;
    QString iconName;         // a symbol ("trash"), or none
    QString iconAssetBaseName; // a state-aware icon ("ai"), or none
    std::function<void()> confirmAction;
    QStringList details; // lines listed in a scrolling box under the message, or none

    // A message with one "OK" button that only closes it.
    static ConfirmationPrompt notice(const QString &identifier, const QString &title, const QString &message);
    // A notice of something that went wrong, under a warning sign.
    static ConfirmationPrompt failure(const QString &identifier, const QString &title, const QString &message);
    // The import failure notice of `failures` as a failure: its title, and every file with its reason
    // in the details.
    static ConfirmationPrompt importFailures(const QList<ImportFailure> &failures);
};

// Shows `prompt` fitted to its content at the card's width, not movable. A prompt whose identifier is
// already shown only gets the focus back.
void presentConfirmation(ModalStack &stack, ConfirmationPrompt prompt);

} // namespace tarvel
