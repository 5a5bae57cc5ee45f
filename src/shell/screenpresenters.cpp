/*
 * Puts tool screens on the modal stack through one shared path: the show methods differ only in
 * factory, identifier and size. The identifier decides whether a screen is already up, so two
 * screens must not share one.
 */
#include "shell/screenpresenters.h"

#include "shell/modalstack.h"

#include <QPointer>
#include <QWidget>

namespace tarvel {

ScreenPresenters::ScreenPresenters(ModalStack &modals, QObject *parent)
    : QObject(parent)
    , m_modals(modals) {
}

void ScreenPresenters::showDuplicatesModal() { present(m_duplicates, duplicatesIdentifier, ModalSize::fixed(680, 500)); }

void ScreenPresenters::showAboutWindow() { present(m_about, aboutIdentifier, ModalSize::fitted(380)); }

void ScreenPresenters::showPromptPlayground() {
    present(m_promptPlayground, promptPlaygroundIdentifier, ModalSize::fixed(1040, 680));
}

void ScreenPresenters::present(const ScreenFactory &factory, const QString &identifier, ModalSize size) {
    if (!factory)
        return;
    if (m_modals.contains(identifier)) {
        // Shown already: the stack brings it to the front without building a second screen.
        m_modals.present(identifier, nullptr, size, true);
        return;
    }
    // The screen keeps this callback and may call it late, so it holds a guarded pointer to the
    // stack.
    QPointer<ModalStack> modals(&m_modals);
    const auto dismiss = [modals, identifier] {
        if (modals)
            modals->dismiss(identifier, true);
    };
    // A factory may return null, and then nothing is presented.
    if (QWidget *screen = factory(dismiss, identifier))
        m_modals.present(identifier, screen, size, /*movable*/ true);
}

} // namespace tarvel
