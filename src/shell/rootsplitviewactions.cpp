// The main window's commands around the open library's settings and tags.

#include "shell/rootsplitviewactions.h"

#include "shell/confirmationprompt.h"
#include "shell/modalstack.h"
#include "library/librarymanager.h"

#include <QPointer>

namespace tarvel {

namespace {

const QString thumbnailSettingsModal = QStringLiteral("TarvelThumbnailSettingsModal");
const QString manageTagsModal = QStringLiteral("TarvelManageTagsModal");
const QString manageTagsDelete = QStringLiteral("TarvelManageTagsDelete");
const QString visionModelRequired = QStringLiteral("TarvelVisionModelRequired");

// The closing callback a screen gets: it closes that screen's card, and nothing once the stack is gone.
std::function<void()> dismissing(ModalStack &stack, const QString &identifier) {
    const QPointer<ModalStack> guard(&stack);
    return [guard, identifier] {
        if (guard)
            guard->dismiss(identifier);
    };
}

} // namespace

// m_modals is built from m_dependencies and not from the parameter, which has been moved from by
// then. This relies on m_dependencies being declared before m_modals in the class.
RootSplitViewActions::RootSplitViewActions(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_modals(m_dependencies.modals, m_dependencies.manager) {}

void RootSplitViewActions::toggleAITagging() {
    // Changes one field in a copy of the current settings and hands the whole set back, so the
    // other settings keep their values.
    LibrarySettings settings = m_dependencies.manager.librarySettings.get();
    settings.enableAITagging = !settings.enableAITagging;
    // A settings file that cannot be written is the manager's to print; the switch stays as set.
    (void)m_dependencies.manager.updateLibrarySettings(settings);
}

void RootSplitViewActions::showThumbnailSettings() {
    if (!m_dependencies.screens.thumbnailSettings)
        return;
    const QPointer<LibraryManager> manager(&m_dependencies.manager);
    // The settings are read again at each save instead of reusing the ones the screen was opened
    // with. A setting changed elsewhere while the card is up is therefore not overwritten with its
    // old value.
    const auto save = [manager](ThumbnailQuality quality) {
        // With the manager gone there is nothing left to write to, so the screen is told success
        // and has no failure to report.
        if (!manager)
            return success();
        LibrarySettings settings = manager->librarySettings.get();
        settings.thumbnailQuality = quality;
        return manager->updateLibrarySettings(settings);
    };
    // The dismiss callback must carry the same identifier that present() gets below, or the
    // screen's close button would not reach its own card.
    QWidget *screen = m_dependencies.screens.thumbnailSettings(m_dependencies.manager.librarySettings.get(), save,
                                                                dismissing(m_dependencies.modals, thumbnailSettingsModal));
    m_modals.present(thumbnailSettingsModal, screen, ModalSize::fixed(480, 520), true);
}

void RootSplitViewActions::showManageTags() {
    if (!m_dependencies.screens.manageTags)
        return;
    // The callback lives on in the screen, which this object does not own, so it checks that this
    // object still exists before asking the delete question.
    const QPointer<RootSplitViewActions> self(this);
    QWidget *screen = m_dependencies.screens.manageTags(dismissing(m_dependencies.modals, manageTagsModal),
                                                         manageTagsModal, [self](const Tag &tag) {
                                                             if (self)
                                                                 self->confirmDeleteTag(tag);
                                                         });
    m_modals.present(manageTagsModal, screen, ModalSize::fixed(480, 420), true);
}

void RootSplitViewActions::confirmDeleteTag(const Tag &tag) {
    ConfirmationPrompt prompt;
    prompt.identifier = manageTagsDelete;
    prompt.title = tr("Delete tag");
    prompt.message = tr("Are you sure you want to delete \"%1\"? This will remove it from all assets.").arg(tag.name);
    prompt.confirmTitle = tr("Delete");
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.iconName = QStringLiteral("trash");
    const QPointer<LibraryManager> manager(&m_dependencies.manager);
    // Takes a copy of the tag's id and not the reference: the action runs after this method has
    // returned, when the caller's tag may no longer exist.
    prompt.confirmAction = [manager, id = tag.id] {
        if (manager)
            manager->deleteTag(id);
    };
    // Goes through m_modals because the question is about a tag of the open library and must not
    // outlast it. The vision model prompt below names nothing in the library and goes straight to
    // the stack.
    m_modals.presentConfirmation(std::move(prompt));
}

void RootSplitViewActions::showVisionModelRequired() {
    ConfirmationPrompt prompt;
    prompt.identifier = visionModelRequired;
    prompt.title = tr("Model not downloaded");
    prompt.message = tr("You need to download an AI model to use this feature.");
    prompt.confirmTitle = tr("Open Settings");
    prompt.iconAssetBaseName = QStringLiteral("ai");
    // Holds its own copy of the function, so the button works without reaching back into this
    // object. The copy may be empty, hence the check when it runs.
    prompt.confirmAction = [showSettings = m_dependencies.screens.showSettingsPanel] {
        if (showSettings)
            showSettings(SettingsTab::ai);
    };
    presentConfirmation(m_dependencies.modals, std::move(prompt));
}

} // namespace tarvel
