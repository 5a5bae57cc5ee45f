/*
 * Shows each prompt as a card on the modal stack or, when there is no stack, through
 * messageBoxes(). Each public method asks m_findStack again instead of keeping the answer, so a
 * prompt follows the stack of the moment. Destructive questions go through a LibraryBoundModals
 * kept for the current stack, while errors and import failures are presented on the stack
 * directly.
 */
#include "browser/grid/modalstackgridprompts.h"

#include "shell/confirmationprompt.h"
#include "shell/libraryboundmodals.h"
#include "shell/modalstack.h"

namespace tarvel {

ModalStackGridPrompts::ModalStackGridPrompts(StackFinder findStack, LibraryManager &library,
                                             std::function<void()> showWindowVisionModelRequired)
    : m_findStack(std::move(findStack))
    , m_library(library)
    , m_showWindowVisionModelRequired(std::move(showWindowVisionModelRequired)) {
}

// Defined here because the header only declares LibraryBoundModals, and unique_ptr needs the
// complete type to delete it.
ModalStackGridPrompts::~ModalStackGridPrompts() = default;

LibraryBoundModals &ModalStackGridPrompts::boundModals(ModalStack &stack) {
    // Stacks are told apart by address. For another stack the new object is built first, then the
    // assignment destroys the old one.
    if (!m_boundModals || m_boundStack != &stack) {
        m_boundModals = std::make_unique<LibraryBoundModals>(stack, m_library);
        m_boundStack = &stack;
    }
    return *m_boundModals;
}

void ModalStackGridPrompts::confirmDestructive(const QString &identifier, const QString &title,
                                               const QString &message, const QString &confirmTitle,
                                               std::function<void()> onConfirm) {
    ModalStack *stack = m_findStack();
    if (!stack) {
        messageBoxes().confirmDestructive(identifier, title, message, confirmTitle, std::move(onConfirm));
        return;
    }
    ConfirmationPrompt prompt;
    prompt.identifier = identifier;
    prompt.title = title;
    prompt.message = message;
    prompt.confirmTitle = confirmTitle;
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.iconName = QStringLiteral("trash");
    prompt.confirmAction = std::move(onConfirm);
    boundModals(*stack).presentConfirmation(std::move(prompt));
}

void ModalStackGridPrompts::showVisionModelRequired() {
    // The stack only tells whether there is a window to show the card; the callback presents it.
    if (!m_findStack() || !m_showWindowVisionModelRequired) {
        messageBoxes().showVisionModelRequired();
        return;
    }
    m_showWindowVisionModelRequired();
}

void ModalStackGridPrompts::showError(const QString &identifier, const QString &title,
                                      const QString &message) {
    ModalStack *stack = m_findStack();
    if (!stack) {
        messageBoxes().showError(identifier, title, message);
        return;
    }
    presentConfirmation(*stack, ConfirmationPrompt::failure(identifier, title, message));
}

void ModalStackGridPrompts::showImportFailures(const QList<ImportFailure> &failures) {
    ModalStack *stack = m_findStack();
    if (!stack) {
        messageBoxes().showImportFailures(failures);
        return;
    }
    // An empty list shows no card, whereas the message boxes above are handed the list as it is.
    if (!failures.isEmpty())
        presentConfirmation(*stack, ConfirmationPrompt::importFailures(failures));
}

} // namespace tarvel
