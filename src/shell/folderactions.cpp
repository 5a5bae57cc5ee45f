// The sidebar's folder, tag and trash commands, from the card the user sees to the library change.

#include "shell/folderactions.h"

#include "shell/confirmationprompt.h"
#include "shell/contentpane.h"
#include "shell/mainsplitview.h"
#include "shell/modalstack.h"
#include "library/librarymanager.h"
#include "platform/countedtext.h"

#include <QPointer>

#include <algorithm>

namespace tarvel {

namespace {

// Returns a copy, so the caller can keep the name after the library's list changes. No match gives
// nullopt, which the commands below take as a sign that the item is gone and no card should open.
template <typename Item> std::optional<Item> findByID(const QList<Item> &items, const Uuid &id) {
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item &item) { return item.id == id; });
    return found == items.end() ? std::nullopt : std::optional<Item>(*found);
}

// The list is fetched once into a local, so both iterators belong to the same list for the whole
// count.
template <typename Predicate> qsizetype countAssets(const LibraryManager &manager, Predicate predicate) {
    const AssetList assets = manager.assets.get();
    return std::count_if(assets.begin(), assets.end(), predicate);
}

// Called twice when the trash is emptied: once to count what the user is asked about, and again on
// confirmation to see what is still there.
QSet<Uuid> trashedAssetIDs(const LibraryManager &manager) {
    QSet<Uuid> trashed;
    const AssetList assets = manager.assets.get();
    for (const Asset &asset : assets) {
        if (asset.isInTrash)
            trashed.insert(asset.id);
    }
    return trashed;
}

// Shared by the folder and tag deletions, which differ in texts and action only. Being a free
// function, it borrows the translation context of FolderActions for its button.
ConfirmationPrompt deletion(const QString &identifier, const QString &title, const QString &message,
                            std::function<void()> action) {
    ConfirmationPrompt prompt;
    prompt.identifier = identifier;
    prompt.title = title;
    prompt.message = message;
    prompt.confirmTitle = FolderActions::tr("Delete");
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.showsCancel = true;
    prompt.iconName = QStringLiteral("trash");
    prompt.confirmAction = std::move(action);
    return prompt;
}

} // namespace

// m_modals is initialised from m_dependencies, not from the parameter, which has been moved from
// by then. Members are initialised in the order of their declaration, so m_dependencies must stay
// declared first.
FolderActions::FolderActions(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_modals(m_dependencies.splitView.modalStack(), m_dependencies.libraryManager) {}

void FolderActions::showNewFolderModal() {
    LibraryManager &manager = m_dependencies.libraryManager;
    presentNameEntry(NameEntryKind::newFolder, newFolderModal, {},
                     [&manager](const QString &name) { manager.createFolder(name); });
}

void FolderActions::showNewTagModal() {
    LibraryManager &manager = m_dependencies.libraryManager;
    presentNameEntry(NameEntryKind::newTag, newTagModal, {},
                     [&manager](const QString &name) { manager.createTag(name, TagColor::blue); });
}

// The folder is looked up when the card opens, and its name then serves both as the text to edit
// and as the original to compare with.
void FolderActions::showRenameFolderModal(const Uuid &folderID) {
    LibraryManager &manager = m_dependencies.libraryManager;
    const std::optional<Folder> folder = findByID(manager.folders.get(), folderID);
    if (!folder)
        return;
    presentNameEntry(NameEntryKind::renameFolder, renameFolderModal, folder->name,
                     [&manager, folderID, original = folder->name](const QString &name) {
                         // Confirming an unchanged name makes no library call: a card opened on
                         // "Logos" and committed as "Logos" just closes.
                         if (name != original)
                             manager.renameFolder(folderID, name);
                     });
}

void FolderActions::showRenameTagModal(const Uuid &tagID) {
    LibraryManager &manager = m_dependencies.libraryManager;
    const std::optional<Tag> tag = findByID(manager.tags.get(), tagID);
    if (!tag)
        return;
    presentNameEntry(NameEntryKind::renameTag, renameTagModal, tag->name,
                     [&manager, tagID, original = tag->name](const QString &name) {
                         // For tags an empty name is dropped as well as an unchanged one, and the
                         // card closes in both cases with the tag as it was.
                         if (!name.isEmpty() && name != original)
                             manager.renameTag(tagID, name);
                     });
}

// The message is worked out when the card opens, so its count is that of the moment of asking. An
// unknown folder opens no card.
void FolderActions::confirmDeleteFolder(const Uuid &folderID) {
    LibraryManager &manager = m_dependencies.libraryManager;
    if (!findByID(manager.folders.get(), folderID))
        return;
    // Trashed assets count too: they leave the folder as well.
    const qsizetype count =
        countAssets(manager, [&folderID](const Asset &asset) { return asset.folderIDs.contains(folderID); });
    // Zero and one have sentences of their own, and the number is filled in just for the rest:
    // three assets give "This folder contains 3 assets."
    const QString message =
        count == 0 ? tr("This folder is empty.")
        : count == 1
            ? tr("This folder contains 1 asset. It will be moved out of the folder but not deleted.")
            : tr("This folder contains %1 assets. They will be moved out of the folder but not deleted.")
                  .arg(count);
    // The card can outlive this object, so its action checks the guard before it reaches the
    // library.
    const QPointer<FolderActions> self(this);
    m_modals.presentConfirmation(deletion(deleteFolderConfirm, tr("Delete folder"), message, [self, folderID] {
                            if (!self)
                                return;
                            self->m_dependencies.libraryManager.deleteFolder(folderID);
                            // The selection moves after the deletion, and only if this folder was
                            // the one on display.
                            self->leaveDeletedItem(SidebarItem::folder(folderID));
                        }));
}

void FolderActions::confirmDeleteTag(const Uuid &tagID) {
    LibraryManager &manager = m_dependencies.libraryManager;
    if (!findByID(manager.tags.get(), tagID))
        return;
    // Trashed assets that carry the tag are counted here too, as for folders.
    const qsizetype count =
        countAssets(manager, [&tagID](const Asset &asset) { return asset.tagIDs.contains(tagID); });
    const QString message =
        count == 0 ? tr("This tag is not used by any assets.")
        : count == 1
            ? tr("This tag is used by 1 asset. The tag will be removed from it.")
            : tr("This tag is used by %1 assets. The tag will be removed from all assets.").arg(count);
    const QPointer<FolderActions> self(this);
    m_modals.presentConfirmation(deletion(deleteTagConfirm, tr("Delete tag"), message, [self, tagID] {
                            if (!self)
                                return;
                            self->m_dependencies.libraryManager.deleteTag(tagID);
                            self->leaveDeletedItem(SidebarItem::tag(tagID));
                        }));
}

// The IDs found here are both the number in the question and the limit of what confirming may
// delete, which is why the action captures the set and not its size.
void FolderActions::confirmEmptyTrash() {
    const QSet<Uuid> trashed = trashedAssetIDs(m_dependencies.libraryManager);
    // An empty trash gets a notice with nothing to confirm, so the question below never speaks of
    // zero assets.
    if (trashed.isEmpty()) {
        m_modals.presentConfirmation(ConfirmationPrompt::notice(emptyTrashInfo, tr("Trash is empty"),
                                                                tr("There are no items in the trash to delete.")));
        return;
    }
    // Filled in by hand because the title of the button differs from that of the deletion cards.
    // showsCancel keeps its default of true.
    ConfirmationPrompt prompt;
    prompt.identifier = emptyTrashConfirm;
    prompt.title = tr("Empty trash");
    prompt.message = tr("This will permanently delete ") +
                     countedText(trashed.size(), tr("asset"), tr("assets")) +
                     tr(". This action cannot be undone.");
    prompt.confirmTitle = tr("Empty Trash");
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.iconName = QStringLiteral("trash");
    const QPointer<FolderActions> self(this);
    prompt.confirmAction = [self, trashed] {
        if (!self)
            return;
        // Only what was counted and is still in the trash: an asset trashed since was not asked about,
        // and one restored meanwhile stays.
        LibraryManager &manager = self->m_dependencies.libraryManager;
        // If A, B and C were in the trash when asked, and B was restored and D trashed since, the
        // trash now holds A, C and D; the intersection leaves A and C to delete.
        manager.deleteAssetsPermanently(trashedAssetIDs(manager).intersect(trashed));
        manager.notifyAssetsDidChange(false);
    };
    m_modals.presentConfirmation(std::move(prompt));
}

// The common path of the four name cards. The identifier is used both to present the card and to
// dismiss it, so the two must match; the kind tells the screen what to ask for and decides the
// size.
void FolderActions::presentNameEntry(NameEntryKind kind, const QString &identifier, const QString &initialName,
                                     std::function<void(const QString &)> commit) {
    // Without a function to build the screen there is no card to show, and the command does
    // nothing.
    if (!m_dependencies.nameEntryScreen)
        return;
    const QPointer<FolderActions> self(this);
    NameEntryRequest request;
    request.kind = kind;
    request.initialName = initialName;
    request.modalIdentifier = identifier;
    // The name is committed first and the card dismissed after it, whether or not the commit
    // changed anything. Both are skipped once this object is gone.
    request.onCommit = [self, identifier, commit = m_modals.bound(std::move(commit))](const QString &name) {
        if (!self)
            return;
        commit(name);
        self->dismiss(identifier);
    };
    // Leaving the card without a name only closes it; the commit function is not run.
    request.onDismiss = [self, identifier] {
        if (self)
            self->dismiss(identifier);
    };
    // The new-tag and rename-tag cards take the height their screen needs; the folder cards a fixed one.
    const bool isTag = kind == NameEntryKind::newTag || kind == NameEntryKind::renameTag;
    const ModalSize size =
        isTag ? ModalSize::fitted(nameEntryWidth) : ModalSize::fixed(nameEntryWidth, nameEntryHeight);
    m_modals.present(identifier, m_dependencies.nameEntryScreen(std::move(request)), size, true);
}

// This is the same stack that m_modals was given in the constructor, so cards presented there are
// found here by their identifier.
void FolderActions::dismiss(const QString &identifier) {
    m_dependencies.splitView.modalStack().dismiss(identifier, true);
}

// Keeps the window from staying on an item that no longer exists. If the user is looking at
// something else, the selection is left alone.
void FolderActions::leaveDeletedItem(const SidebarItem &item) {
    MainSplitView &splitView = m_dependencies.splitView;
    if (splitView.currentSidebarItem() != item)
        return;
    // The sidebar is preferred because selecting its row also tells the split view. Calling the
    // split view directly would leave the old row selected, so that is done only when there is no
    // sidebar.
    if (SidebarPane *sidebar = splitView.sidebarPane())
        sidebar->selectItem(SidebarItem::all());
    else
        splitView.selectSidebarItem(SidebarItem::all());
}

} // namespace tarvel
