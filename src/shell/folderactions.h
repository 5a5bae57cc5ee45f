#pragma once

#include "shell/libraryboundmodals.h"
#include "shell/nameentryrequest.h"
#include "model/sidebaritem.h"
#include "platform/uuid.h"

#include <QObject>
#include <QString>

namespace tarvel {

class LibraryManager;
class MainSplitView;

// The sidebar's folder, tag and trash commands: the name screens for a new or renamed folder or tag, and
// the confirmations before a folder or tag is deleted or the trash is emptied. Each shows its card on the
// window's modal stack and, once the user agrees, asks the library manager to make the change. Counts in
// the texts are taken from the library's assets when the card opens. Each card is bound to the library it
// asks about (LibraryBoundModals): it closes when that library closes and never acts on another one; the
// trash is emptied of the assets that were counted, not of what was trashed since.
//
// The sidebar reaches these through its window delegate:
//   FolderActions actions({libraryManager, window.splitView(), nameEntryScreens});
//   actions.confirmDeleteFolder(folderID);
//
// A main-thread object; it must not outlive the split view and manager it was given.
class FolderActions final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        LibraryManager &libraryManager;
        MainSplitView &splitView;
        // Makes the name screens; without it the new and rename commands show nothing.
        NameEntryScreenFactory nameEntryScreen;
    };

    // The cards this class shows.
    static inline const QString newFolderModal = QStringLiteral("TarvelNewFolderModal");
    static inline const QString newTagModal = QStringLiteral("TarvelNewTagModal");
    static inline const QString renameFolderModal = QStringLiteral("TarvelRenameFolderModal");
    static inline const QString renameTagModal = QStringLiteral("TarvelRenameTagModal");
    static inline const QString deleteFolderConfirm = QStringLiteral("TarvelDeleteFolderConfirm");
    static inline const QString deleteTagConfirm = QStringLiteral("TarvelDeleteTagConfirm");
    static inline const QString emptyTrashInfo = QStringLiteral("TarvelEmptyTrashInfo");
    static inline const QString emptyTrashConfirm = QStringLiteral("TarvelEmptyTrashConfirm");

    // The size of the name screens' cards.
    static constexpr int nameEntryWidth = 440;
    static constexpr int nameEntryHeight = 240;

    explicit FolderActions(Dependencies dependencies, QObject *parent = nullptr);

    void showNewFolderModal();
    void showNewTagModal(); // the new tag is blue
    // An id that names no folder or tag (any more) shows nothing.
    void showRenameFolderModal(const Uuid &folderID);
    void showRenameTagModal(const Uuid &tagID);
    // Deleting the folder or tag the sidebar shows moves the sidebar to "All".
    void confirmDeleteFolder(const Uuid &folderID);
    void confirmDeleteTag(const Uuid &tagID);
    // With nothing in the trash, a notice says so instead.
    void confirmEmptyTrash();

private:
    void presentNameEntry(NameEntryKind kind, const QString &identifier, const QString &initialName,
                          std::function<void(const QString &)> commit);
    // Closes the name screen `identifier` (when it is on top).
    void dismiss(const QString &identifier);
    // After `item` was deleted: a sidebar that showed it shows "All".
    void leaveDeletedItem(const SidebarItem &item);

    Dependencies m_dependencies;
    LibraryBoundModals m_modals;
};

} // namespace tarvel
