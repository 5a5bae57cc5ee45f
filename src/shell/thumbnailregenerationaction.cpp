// Regenerating every thumbnail of the library, from the menu command to the closing progress card.

#include "shell/thumbnailregenerationaction.h"

#include "shell/confirmationprompt.h"
#include "shell/modalstack.h"
#include "shell/thumbnailprogresspanel.h"
#include "library/librarymanager.h"
#include "platform/taskhandle.h"

namespace tarvel {

ThumbnailRegenerationAction::ThumbnailRegenerationAction(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies)
    , m_modals(m_dependencies.modalStack, m_dependencies.libraryManager) {}

ThumbnailProgressPanel *ThumbnailRegenerationAction::progressPanel() const { return m_progressPanel; }

void ThumbnailRegenerationAction::regenerateThumbnails() {
    // A second run would only wait for the first; the card of the first already shows its progress.
    if (!m_dependencies.libraryManager.isLoaded.get() || m_isRegenerating)
        return;
    ConfirmationPrompt prompt;
    prompt.identifier = confirmIdentifier;
    prompt.title = tr("Regenerate thumbnails");
    prompt.message = tr("This will regenerate all thumbnails. This may take a while for large libraries.");
    prompt.confirmTitle = tr("Regenerate");
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.showsCancel = true;
    const QPointer<ThumbnailRegenerationAction> self(this);
    prompt.confirmAction = [self] {
        if (self)
            self->startThumbnailRegeneration();
    };
    m_modals.presentConfirmation(std::move(prompt));
}

void ThumbnailRegenerationAction::startThumbnailRegeneration() {
    if (m_isRegenerating)
        return;
    m_isRegenerating = true;
    m_progressPanel = new ThumbnailProgressPanel(m_dependencies.appState, m_dependencies.clock);
    m_dependencies.modalStack.present(progressIdentifier, m_progressPanel,
                                      ModalSize::fixed(ThumbnailProgressPanel::preferredSize.width(),
                                                       ThumbnailProgressPanel::preferredSize.height()),
                                      true);
    LibraryManager *manager = &m_dependencies.libraryManager;
    startTask(this, [self = QPointer<ThumbnailRegenerationAction>(this), manager] { return regenerate(self, manager); });
}

QCoro::Task<void> ThumbnailRegenerationAction::regenerate(QPointer<ThumbnailRegenerationAction> self,
                                                          LibraryManager *manager) {
    // Without a progress callback the manager plays the finished sound itself.
    co_await manager->regenerateAllThumbnails();
    if (!self)
        co_return;
    // A card opened over the progress card (an error, say) would keep a plain dismissal from closing it,
    // and the progress card has no button of its own: it is taken out from under the other one.
    ModalStack &stack = self->m_dependencies.modalStack;
    if (stack.topIdentifier() == progressIdentifier)
        stack.dismiss(progressIdentifier, true);
    else
        stack.remove(progressIdentifier);
    self->m_progressPanel = nullptr;
    self->m_isRegenerating = false;
    emit self->regenerationFinished();
}

} // namespace tarvel
