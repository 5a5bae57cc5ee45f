/*
 * Checks the questions and name screens FolderActions puts on the modal stack, and what their
 * answers do to the library. The fixture hands FolderActions a manager, a split view and a maker
 * of name screens; the maker records each request and returns a blank widget, so a test plays the
 * user by calling onCommit or onDismiss on the recorded request. Confirmations are looked up by
 * identifier and answered with a yes or a no. A closed card or screen may go away only once events
 * have run, so the tests wait for that instead of looking at once.
 */
#include "shellactionsfixture.h"

#include "shell/folderactions.h"
#include "shell/modalcard.h"
#include "design/confirmationmodal.h"
#include "library/librarynotification.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Puts a FolderActions on top of the base fixture's library and split view, with blank widgets in
// place of real name screens.
class FolderActionsTest : public ShellActionsTest {
protected:
    // The base set-up runs first, because manager and splitView are dereferenced to build the
    // actions.
    void SetUp() override {
        ShellActionsTest::SetUp();
        // The maker of name screens captures the fixture and appends to both lists on every call,
        // so requests[i] and screens[i] belong to the same call.
        actions = std::make_unique<FolderActions>(FolderActions::Dependencies{
            *manager, *splitView, [this](NameEntryRequest request) {
                requests.append(request);
                // Made without a parent and not deleted by any test: whoever receives the screen
                // has to dispose of it, and the tests check that.
                auto *screen = new QWidget;
                screens.append(screen);
                return screen;
            }});
    }

    // The actions were built on *manager and *splitView, so they go before the base tears its own
    // objects down.
    void TearDown() override {
        actions.reset();
        ShellActionsTest::TearDown();
    }

    // The id is read from the last folder in the list, which holds because new folders are added
    // at the end.
    Uuid addFolder(const QString &name) {
        manager->createFolder(name);
        return manager->folders.get().last().id;
    }
    Uuid addTag(const QString &name) { return manager->createTag(name, TagColor::green).id; }
    // Empty when no folder has the id, so EXPECT_FALSE(folderName(id)) means the folder is gone; a
    // folder with an empty name would still count as present.
    std::optional<QString> folderName(const Uuid &id) const {
        for (const Folder &folder : manager->folders.get())
            if (folder.id == id)
                return folder.name;
        return std::nullopt;
    }

    std::unique_ptr<FolderActions> actions;
    // Kept after a card has closed, so indexes run on through a test: the second screen asked for
    // is requests[1], even if the first is long gone.
    QList<NameEntryRequest> requests;
    // QPointer turns null when its widget is destroyed, which is how a test sees that a screen was
    // disposed of.
    QList<QPointer<QWidget>> screens;
};

// Onboarding holds a, b and the trashed c, so the question must say 3; "loose" is in no folder and
// must not be counted.
TEST_F(FolderActionsTest, deleting_a_folder_asks_with_the_number_of_its_assets_trashed_ones_included) {
    const Uuid empty = addFolder(QStringLiteral("Empty"));
    const Uuid full = addFolder(QStringLiteral("Onboarding"));
    addAsset(QStringLiteral("a"), {full});
    addAsset(QStringLiteral("b"), {full});
    addAsset(QStringLiteral("c"), {full}, {}, true);
    addAsset(QStringLiteral("loose"));

    actions->confirmDeleteFolder(empty);
    ConfirmationModal *modal = confirmation(FolderActions::deleteFolderConfirm);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("Delete folder"));
    EXPECT_EQ(modal->options().message, QStringLiteral("This folder is empty."));
    // Answered with no before the next question, as both use the same identifier and the lookup
    // below must find the new one.
    answer(FolderActions::deleteFolderConfirm, false);

    actions->confirmDeleteFolder(full);
    modal = confirmation(FolderActions::deleteFolderConfirm);
    ASSERT_NE(modal, nullptr);
    const ConfirmationModalOptions &options = modal->options();
    EXPECT_EQ(options.message, QStringLiteral("This folder contains 3 assets. They will be moved out of the "
                                              "folder but not deleted."));
    EXPECT_EQ(options.confirmTitle, QStringLiteral("Delete"));
    EXPECT_EQ(options.confirmVariant, TarvelButtonVariant::danger);
    EXPECT_TRUE(options.showsCancel);
    EXPECT_EQ(options.iconName, QStringLiteral("trash"));
    EXPECT_EQ(options.modalIdentifier, FolderActions::deleteFolderConfirm);
    EXPECT_EQ(stack().card(FolderActions::deleteFolderConfirm)->panelRect().width(), ConfirmationModal::cardWidth);
    // Unlike the name screens, which can be moved, a confirmation stays where it is.
    EXPECT_FALSE(stack().card(FolderActions::deleteFolderConfirm)->isMovable());
}

// Two folders share one asset. Deleting the one not shown must leave the sidebar alone; deleting
// the shown one must move it to All exactly once.
TEST_F(FolderActionsTest, deleting_the_folder_the_sidebar_shows_moves_the_sidebar_to_all) {
    const Uuid shown = addFolder(QStringLiteral("Shown"));
    const Uuid other = addFolder(QStringLiteral("Other"));
    const Asset asset = addAsset(QStringLiteral("a"), {shown, other});
    splitView->selectSidebarItem(SidebarItem::folder(shown));

    actions->confirmDeleteFolder(other);
    answer(FolderActions::deleteFolderConfirm, true);
    EXPECT_FALSE(folderName(other));
    // The selection made directly on the split view is not expected in this list, so a single
    // entry after the second deletion is the move to All.
    EXPECT_TRUE(sidebar->selected.isEmpty()) << "another folder's deletion leaves the selection alone";
    EXPECT_EQ(splitView->currentSidebarItem(), SidebarItem::folder(shown));

    actions->confirmDeleteFolder(shown);
    answer(FolderActions::deleteFolderConfirm, true);
    EXPECT_FALSE(folderName(shown));
    EXPECT_EQ(sidebar->selected, QList<SidebarItem>{SidebarItem::all()});
    EXPECT_EQ(splitView->currentSidebarItem(), SidebarItem::all());
    ASSERT_EQ(manager->assets.get().size(), 1) << "the folder's assets stay in the library";
    // The asset began in both folders, so an empty list shows that each deletion took its own
    // folder's id out of it.
    EXPECT_TRUE(manager->assets.get().first().folderIDs.isEmpty());
}

// The trashed asset counts as a use too: "a" and the trashed "b" make the 2 in the question.
TEST_F(FolderActionsTest, deleting_a_tag_asks_with_its_use_and_removes_it_from_every_asset) {
    const Uuid unused = addTag(QStringLiteral("Unused"));
    const Uuid used = addTag(QStringLiteral("Dark"));
    addAsset(QStringLiteral("a"), {}, {used});
    addAsset(QStringLiteral("b"), {}, {used}, true);
    // The tag about to be deleted is the one shown, so its deletion must also send the split view
    // back to All.
    splitView->selectSidebarItem(SidebarItem::tag(used));

    actions->confirmDeleteTag(unused);
    ASSERT_NE(confirmation(FolderActions::deleteTagConfirm), nullptr);
    EXPECT_EQ(confirmation(FolderActions::deleteTagConfirm)->options().message,
              QStringLiteral("This tag is not used by any assets."));
    answer(FolderActions::deleteTagConfirm, false);

    actions->confirmDeleteTag(used);
    ConfirmationModal *modal = confirmation(FolderActions::deleteTagConfirm);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("Delete tag"));
    EXPECT_EQ(modal->options().message,
              QStringLiteral("This tag is used by 2 assets. The tag will be removed from all assets."));
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::danger);
    EXPECT_EQ(modal->options().iconName, QStringLiteral("trash"));
    answer(FolderActions::deleteTagConfirm, true);

    // The tag left is "Unused", whose question was answered with no.
    EXPECT_EQ(manager->tags.get().size(), 1);
    // The list holds trashed assets as well, so this also covers "b".
    for (const Asset &asset : manager->assets.get())
        EXPECT_FALSE(asset.tagIDs.contains(used));
    EXPECT_EQ(splitView->currentSidebarItem(), SidebarItem::all());
}

// Each of the three questions is asked twice, closed once by its button and once by Esc, and the
// library is looked at after all six rounds.
TEST_F(FolderActionsTest, cancelling_a_confirmation_by_button_or_esc_changes_nothing) {
    const Uuid folder = addFolder(QStringLiteral("Keep"));
    const Uuid tag = addTag(QStringLiteral("Keep"));
    // The asset has to be in the trash: with an empty trash the third case would bring up the
    // notice instead, and no question would be found under emptyTrashConfirm.
    addAsset(QStringLiteral("trashed"), {folder}, {tag}, true);
    // std::function gives the three lambdas one type, so they can share an array; they refer to
    // the local ids and are called only while those live.
    const struct {
        QString identifier;
        std::function<void()> ask;
    } cases[] = {
        {FolderActions::deleteFolderConfirm, [&] { actions->confirmDeleteFolder(folder); }},
        {FolderActions::deleteTagConfirm, [&] { actions->confirmDeleteTag(tag); }},
        {FolderActions::emptyTrashConfirm, [&] { actions->confirmEmptyTrash(); }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.identifier.toStdString());
        entry.ask();
        answer(entry.identifier, false);

        entry.ask();
        // Held in a QPointer because Esc destroys the modal: the wait below watches for the
        // pointer to turn null, where a plain pointer would dangle.
        QPointer<ConfirmationModal> modal = confirmation(entry.identifier);
        ASSERT_FALSE(modal.isNull());
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&modal] { return modal.isNull(); })) << "Esc closes the card";
    }
    // Folder, tag and trashed asset must all still be there, and the asset must still be in its
    // folder.
    EXPECT_TRUE(folderName(folder));
    EXPECT_EQ(manager->tags.get().size(), 1);
    ASSERT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(manager->assets.get().first().folderIDs, QList<Uuid>{folder});
}

TEST_F(FolderActionsTest, emptying_an_empty_trash_shows_a_notice_with_one_ok_button) {
    // An asset outside the trash, so the library is not empty: the notice must depend on the trash
    // alone.
    addAsset(QStringLiteral("kept"));
    actions->confirmEmptyTrash();

    EXPECT_EQ(confirmation(FolderActions::emptyTrashConfirm), nullptr);
    ConfirmationModal *modal = confirmation(FolderActions::emptyTrashInfo);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("Trash is empty"));
    EXPECT_EQ(modal->options().message, QStringLiteral("There are no items in the trash to delete."));
    EXPECT_EQ(modal->options().confirmTitle, QStringLiteral("OK"));
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::primary);
    EXPECT_FALSE(modal->options().showsCancel);
    EXPECT_TRUE(modal->options().iconName.isEmpty());
    EXPECT_FALSE(modal->shownIcon());
    // Even confirmed, the notice deletes nothing, and the asset that was never trashed stays.
    answer(FolderActions::emptyTrashInfo, true);
    EXPECT_EQ(manager->assets.get().size(), 1);
}

// One trashed asset in a folder and a tag: each question speaks of it in the singular, whole sentence and all
// (it read "1 asset(s). They will be moved ...").
TEST_F(FolderActionsTest, each_question_about_one_asset_speaks_of_it_in_the_singular) {
    const Uuid folder = addFolder(QStringLiteral("Moods"));
    const Uuid tag = addTag(QStringLiteral("Dark"));
    addAsset(QStringLiteral("only"), {folder}, {tag}, true);
    // Copies the message out before answering, since the answer closes the modal that holds it.
    // The answer is no, so the same asset is still there for the next question. With no modal the
    // message is empty and the comparison fails instead of crashing.
    const auto messageOf = [this](const QString &identifier) {
        ConfirmationModal *modal = confirmation(identifier);
        const QString message = modal ? modal->options().message : QString();
        answer(identifier, false);
        return message;
    };

    actions->confirmDeleteFolder(folder);
    EXPECT_EQ(
        messageOf(FolderActions::deleteFolderConfirm),
        QStringLiteral("This folder contains 1 asset. It will be moved out of the folder but not deleted."));
    actions->confirmDeleteTag(tag);
    EXPECT_EQ(messageOf(FolderActions::deleteTagConfirm),
              QStringLiteral("This tag is used by 1 asset. The tag will be removed from it."));
    actions->confirmEmptyTrash();
    EXPECT_EQ(messageOf(FolderActions::emptyTrashConfirm),
              QStringLiteral("This will permanently delete 1 asset. This action cannot be undone."));
}

// One asset is kept and two are trashed: the question must say 2, and only a yes may bring the
// library from 3 assets down to 1.
TEST_F(FolderActionsTest, emptying_the_trash_deletes_only_the_trashed_assets_after_confirmation) {
    const Asset kept = addAsset(QStringLiteral("kept"));
    addAsset(QStringLiteral("gone1"), {}, {}, true);
    addAsset(QStringLiteral("gone2"), {}, {}, true);
    actions->confirmEmptyTrash();

    ConfirmationModal *modal = confirmation(FolderActions::emptyTrashConfirm);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("Empty trash"));
    EXPECT_EQ(modal->options().message,
              QStringLiteral("This will permanently delete 2 assets. This action cannot be undone."));
    EXPECT_EQ(modal->options().confirmTitle, QStringLiteral("Empty Trash"));
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::danger);
    EXPECT_EQ(modal->options().iconName, QStringLiteral("trash"));
    EXPECT_EQ(manager->assets.get().size(), 3) << "nothing is deleted before the answer";

    answer(FolderActions::emptyTrashConfirm, true);
    ASSERT_EQ(manager->assets.get().size(), 1);
    // Compared by id, as the count alone would not show which asset survived.
    EXPECT_EQ(manager->assets.get().first().id, kept.id);
}

// Calling onCommit stands for the user accepting a name; it must both create the folder and close
// the card.
TEST_F(FolderActionsTest, a_new_folder_is_made_from_the_name_screen_which_then_closes) {
    actions->showNewFolderModal();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, NameEntryKind::newFolder);
    EXPECT_TRUE(requests[0].initialName.isEmpty());
    EXPECT_EQ(requests[0].modalIdentifier, FolderActions::newFolderModal);
    ModalCard *card = stack().card(FolderActions::newFolderModal);
    ASSERT_NE(card, nullptr);
    // The card must hold the very widget the maker returned, not a copy or a wrapper around it.
    EXPECT_EQ(card->content(), screens[0].data());
    EXPECT_EQ(card->panelRect().size(), QSize(440, 240));
    EXPECT_TRUE(card->isMovable());

    // Added while the screen is open, so that the position of the new folder means something: in a
    // list of one, first and last would be the same.
    addFolder(QStringLiteral("First"));
    requests[0].onCommit(QStringLiteral("Landing pages"));
    ASSERT_EQ(manager->folders.get().size(), 2);
    EXPECT_EQ(manager->folders.get().last().name, QStringLiteral("Landing pages")) << "new folders go last";
    EXPECT_TRUE(waitUntil([this] { return screens[0].isNull(); })) << "the screen closes";
    EXPECT_TRUE(stack().isEmpty());
}

TEST_F(FolderActionsTest, a_new_tag_is_blue_and_its_card_fits_its_screen) {
    actions->showNewTagModal();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, NameEntryKind::newTag);
    EXPECT_EQ(requests[0].modalIdentifier, FolderActions::newTagModal);
    ASSERT_NE(stack().card(FolderActions::newTagModal), nullptr);
    // Only the width is checked here; the folder card is held to 440 by 240, but this height is
    // left to the screen.
    EXPECT_EQ(stack().card(FolderActions::newTagModal)->panelRect().width(), 440);

    requests[0].onCommit(QStringLiteral("Dark mode"));
    ASSERT_EQ(manager->tags.get().size(), 1);
    EXPECT_EQ(manager->tags.get().first().name, QStringLiteral("Dark mode"));
    // The commit carries only a name, so the colour is chosen behind onCommit.
    EXPECT_EQ(manager->tags.get().first().color, TagColor::blue);
    EXPECT_TRUE(waitUntil([this] { return stack().isEmpty(); }));
}

// Dismissing must close the card just as a commit does, but leave the folder list empty.
TEST_F(FolderActionsTest, the_dismiss_of_a_name_screen_creates_nothing) {
    actions->showNewFolderModal();
    ASSERT_EQ(requests.size(), 1);
    requests[0].onDismiss();
    EXPECT_TRUE(waitUntil([this] { return stack().isEmpty(); }));
    EXPECT_TRUE(manager->folders.get().isEmpty());
}

// An unchanged name must count as done without touching the library, while any difference, even in
// case alone, must go through.
TEST_F(FolderActionsTest, renaming_to_the_same_name_closes_without_a_rename_and_a_new_name_renames) {
    const Uuid folder = addFolder(QStringLiteral("Icons"));
    const Uuid tag = addTag(QStringLiteral("Flat"));
    actions->showRenameFolderModal(folder);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, NameEntryKind::renameFolder);
    EXPECT_EQ(requests[0].initialName, QStringLiteral("Icons"));
    EXPECT_EQ(stack().card(FolderActions::renameFolderModal)->panelRect().size(), QSize(440, 240));

    // Making the folder may have posted this notification already, so the log is emptied and the
    // count below covers the commit alone.
    log.clear();
    requests[0].onCommit(QStringLiteral("Icons"));
    // The card must be gone before the same screen is asked for again below, because a rename
    // screen still shown would be kept in place of the new one.
    EXPECT_TRUE(waitUntil([this] { return stack().isEmpty(); }));
    EXPECT_EQ(folderName(folder), QStringLiteral("Icons"));
    EXPECT_EQ(postsOf(LibraryNotification::libraryFoldersDidChange), 0) << "no rename reaches the library";

    actions->showRenameFolderModal(folder);
    ASSERT_EQ(requests.size(), 2);
    requests[1].onCommit(QStringLiteral("icons"));
    EXPECT_EQ(folderName(folder), QStringLiteral("icons")) << "a change of case is a rename";

    actions->showRenameTagModal(tag);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].kind, NameEntryKind::renameTag);
    EXPECT_EQ(requests[2].initialName, QStringLiteral("Flat"));
    requests[2].onCommit(QStringLiteral("Flat design"));
    EXPECT_EQ(manager->tags.get().first().name, QStringLiteral("Flat design"));
}

TEST_F(FolderActionsTest, an_id_that_names_nothing_shows_nothing) {
    // A freshly made id, so no folder or tag can have it.
    const Uuid unknown = Uuid::create();
    actions->showRenameFolderModal(unknown);
    actions->showRenameTagModal(unknown);
    actions->confirmDeleteFolder(unknown);
    actions->confirmDeleteTag(unknown);
    // No request means that the id was looked up before any screen was asked for.
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(stack().isEmpty());
}

TEST_F(FolderActionsTest, asking_for_a_rename_screen_that_is_shown_keeps_the_first_one) {
    const Uuid first = addFolder(QStringLiteral("First"));
    const Uuid second = addFolder(QStringLiteral("Second"));
    actions->showRenameFolderModal(first);
    actions->showRenameFolderModal(second);

    EXPECT_EQ(stack().identifiers(), QStringList{FolderActions::renameFolderModal});
    // The maker ran for both calls, so a screen existed the second time too; it was turned away
    // only when it came to the stack.
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(stack().card(FolderActions::renameFolderModal)->content(), screens[0].data());
    EXPECT_TRUE(screens[1].isNull()) << "the second screen is dropped";
    // The first request must still rename the folder it was opened for, untouched by the later
    // call for the second folder.
    requests[0].onCommit(QStringLiteral("Renamed"));
    EXPECT_EQ(folderName(first), QStringLiteral("Renamed"));
    EXPECT_EQ(folderName(second), QStringLiteral("Second"));
}

TEST_F(FolderActionsTest, without_name_screens_the_new_and_rename_commands_show_nothing) {
    // A second FolderActions over the same library, with an empty function where the maker of name
    // screens belongs.
    FolderActions bare({*manager, *splitView, {}});
    // The folder exists, so the rename below shows nothing for want of a screen, not because of an
    // unknown id.
    const Uuid folder = addFolder(QStringLiteral("Icons"));
    bare.showNewFolderModal();
    bare.showRenameFolderModal(folder);
    EXPECT_TRUE(stack().isEmpty());
}

} // namespace
