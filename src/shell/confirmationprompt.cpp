// Questions, notices and errors on the main window's modal stack.

#include "shell/confirmationprompt.h"

#include "shell/modalstack.h"
#include "design/confirmationmodal.h"

#include <QCoreApplication>
#include <QPointer>

namespace tarvel {

ConfirmationPrompt ConfirmationPrompt::notice(const QString &identifier, const QString &title,
                                              const QString &message) {
    ConfirmationPrompt prompt;
    prompt.identifier = identifier;
    prompt.title = title;
    prompt.message = message;
    prompt.confirmTitle = QCoreApplication::translate("ConfirmationPrompt", "OK");
    prompt.showsCancel = false;
    return prompt;
}

// Built on notice, so a failure keeps the single OK button and the same closing rules, and only
// the icon sets it apart.
ConfirmationPrompt ConfirmationPrompt::failure(const QString &identifier, const QString &title,
                                               const QString &message) {
    ConfirmationPrompt prompt = notice(identifier, title, message);
    prompt.iconName = QStringLiteral("exclamationmark.triangle.fill");
    return prompt;
}

ConfirmationPrompt ConfirmationPrompt::importFailures(const QList<ImportFailure> &failures) {
    const ImportFailureNotice notice = ImportFailureNotice::of(failures);
    // The message stays empty because the failures are listed in the details instead.
    ConfirmationPrompt prompt = failure(ImportFailureNotice::identifier(), notice.title, QString());
    prompt.details = notice.lines;
    return prompt;
}

void presentConfirmation(ModalStack &stack, ConfirmationPrompt prompt) {
    // The card's callbacks can run after the stack is destroyed, so they hold this guard and not
    // the reference. The identifier is copied for the same reason: the callbacks outlive this
    // call's prompt.
    const QPointer<ModalStack> guard(&stack);
    const QString identifier = prompt.identifier;
    ConfirmationModalOptions options;
    options.title = prompt.title;
    options.message = prompt.message;
    options.details = prompt.details;
    options.confirmTitle = prompt.confirmTitle;
    options.confirmVariant = prompt.confirmVariant;
    options.showsCancel = prompt.showsCancel;
    options.iconName = prompt.iconName;
    options.iconAssetBaseName = prompt.iconAssetBaseName;
    // The asset variant is set only together with an asset name; a symbol icon or no icon leaves
    // it untouched.
    if (!prompt.iconAssetBaseName.isEmpty())
        options.iconAssetVariant = ConfirmationModalAssetIconVariant::defaultState;
    options.modalIdentifier = identifier;
    // The action is handed to the stack and not called here, which lets the stack run it after the
    // card has gone. A notice sets no action, so an empty function is passed on for it.
    options.onConfirm = [guard, identifier, action = std::move(prompt.confirmAction)] {
        if (guard)
            guard->dismiss(identifier, true, action);
    };
    options.onCancel = [guard, identifier] {
        if (guard)
            guard->dismiss(identifier, true);
    };
    auto *modal = new ConfirmationModal(std::move(options));
    // The card asks the stack each time which modal is key, since that changes as cards open and
    // close over it.
    modal->setKeyTargetQuery([guard] { return guard ? guard->keyIdentifier() : QString(); });
    stack.present(identifier, modal, ModalSize::fitted(ConfirmationModal::cardWidth), false);
}

} // namespace tarvel
