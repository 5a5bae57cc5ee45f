// The cards about a library's content over two real libraries in the main window: a card asked in one
// library closes when the user switches to another from the File menu, and an answer that arrives after
// the switch acts on nothing.

#include "shell/folderactions.h"
#include "shell/libraryactions.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "design/confirmationmodal.h"
#include "library/openlibraryfixture.h"
#include "platform/blockingwait.h"
#include "storage/folderurl.h"
#include "support/sampleasset.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Runs one library manager under a window, menu and folder actions that all share it, so a switch
// made through the menu is seen by the cards the folder actions put up. SetUp fills both libraries
// and leaves the first one open. The parameterised test shows a card, copies its answer out,
// switches library, and only then calls the answer and compares the second library with a
// snapshot. The remaining tests set the open library's value directly, and follow which assets a
// confirmed emptying of the trash deletes.
class LibraryBoundCardsTest : public test::OpenLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        makeRegistry();
        makeManager();
        first = createLibrary(QStringLiteral("First"));
        second = createLibrary(QStringLiteral("Second"));
        // The second library is filled first and the first one opened last, so each test starts in
        // the first. The ids read below belong to that library.
        ASSERT_NO_FATAL_FAILURE(open(second));
        // Two trashed assets here against one in the first library let the count tell them apart:
        // it reads 2 after a switch, and less if a late answer emptied this trash.
        addAsset(QStringLiteral("kept-1"), true);
        addAsset(QStringLiteral("kept-2"), true);
        ASSERT_NO_FATAL_FAILURE(open(first));
        addAsset(QStringLiteral("asked-about"), true);
        manager->createFolder(QStringLiteral("Onboarding"));
        // Taking the id from the end of the list relies on createFolder having already added the
        // new folder there when it returns.
        folderInFirst = manager->folders.get().last().id;
        tagInFirst = manager->createTag(QStringLiteral("Dark"), TagColor::green).id;

        window = std::make_unique<MainWindow>(
            MainSplitView::Dependencies{clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
        window->show();
        menu = new MainMenu(window->menuBar(),
                            {[this] { return manager->isLoaded.get(); }, [this] { return store->recentLibraries(); }, {}},
                            window.get());
        // The callback reaches the menu through the fixture, so the menu is made before these
        // actions.
        libraryActions = std::make_unique<LibraryActions>(
            LibraryActions::Dependencies{*manager, *store, window->modalStack(), {}, {}, [this] {
                                             menu->updateMenuState();
                                         }});
        libraryActions->connectMenu(*menu);
        menu->updateMenuState();
        folderActions = std::make_unique<FolderActions>(
            FolderActions::Dependencies{*manager, window->splitView(), [this](NameEntryRequest request) {
                                            // Keeps the request in place of showing a real name
                                            // screen, so that a test can call its onCommit
                                            // whenever it likes.
                                            nameRequests.append(request);
                                            return new QWidget;
                                        }});
    }

    void TearDown() override {
        // The actions were given the window's stack and split view, so they go before the window.
        // The library closes last because the callbacks handed to the window and its menu read the
        // manager. `menu` dangles once the window is gone.
        folderActions.reset();
        libraryActions.reset();
        window.reset();
        closeLibrary();
    }

    void addAsset(const QString &name, bool inTrash) {
        Asset asset = test::plainImageAsset(name, QStringLiteral("2026/03/") + name + QStringLiteral(".png"), clock.now());
        asset.isInTrash = inTrash;
        addToLibrary(asset);
    }

    // File ▸ Recent Libraries ▸ `library`, as the user picks it.
    void switchFromFileMenu(const Library &library) {
        QAction *item = nullptr;
        for (QAction *action : menu->recentLibrariesMenu->actions()) {
            // The match is by name, so the libraries need different names; of two equal ones the
            // later entry would be taken.
            if (action->text() == library.name)
                item = action;
        }
        ASSERT_NE(item, nullptr) << "the recent list offers " << library.name.toStdString();
        item->trigger();
        // Both conditions are needed: the id shows which library is current, and isLoaded that its
        // content can be read. A failed assertion leaves only this helper, which is why the caller
        // wraps it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<Library> open = manager->currentLibrary.get();
            return open && open->id == library.id && manager->isLoaded.get();
        }));
    }

    qsizetype trashedCount() const {
        // Holding the list in a local keeps begin() and end() on the same object.
        const AssetList assets = manager->assets.get();
        return std::count_if(assets.begin(), assets.end(), [](const Asset &asset) { return asset.isInTrash; });
    }

    // Null means either that no such card is shown or that its content is not a confirmation, so
    // callers check before reading the options.
    ConfirmationModal *confirmation(const QString &identifier) const {
        ModalCard *card = window->modalStack().card(identifier);
        return card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
    }

    Library first;
    Library second;
    Uuid folderInFirst;
    Uuid tagInFirst;
    std::unique_ptr<MainWindow> window;
    MainMenu *menu = nullptr; // owned by the window
    std::unique_ptr<LibraryActions> libraryActions;
    std::unique_ptr<FolderActions> folderActions;
    QList<NameEntryRequest> nameRequests;
};

// One card of the sidebar's commands, asked in the first library; `answer` is what the user's yes (or the
// typed name) does, taken while the card is shown.
struct BoundCardCase {
    const char *label;
    QString identifier;
    // Gets the ids as arguments because the cases are built before SetUp has created the folder
    // and the tag.
    std::function<void(FolderActions &, const Uuid &folder, const Uuid &tag)> ask;
    // Chooses where the answer comes from: the last name request's onCommit when true, the
    // confirmation's onConfirm when false.
    bool isNameScreen = false;
};

// GoogleTest finds this by argument type and prints the label in place of the object's raw bytes.
void PrintTo(const BoundCardCase &card, std::ostream *out) { *out << card.label; }

class LibraryBoundCardCases : public LibraryBoundCardsTest, public ::testing::WithParamInterface<BoundCardCase> {};

TEST_P(LibraryBoundCardCases, a_card_asked_in_one_library_closes_on_a_switch_and_its_late_answer_changes_nothing) {
    const BoundCardCase &card = GetParam();
    card.ask(*folderActions, folderInFirst, tagInFirst);
    ASSERT_TRUE(window->modalStack().contains(card.identifier)) << "shown in the first library";
    std::function<void()> answer;
    if (card.isNameScreen) {
        ASSERT_FALSE(nameRequests.isEmpty());
        // The callback is copied into the lambda, so the answer does not depend on the request
        // staying in the list.
        answer = [commit = nameRequests.last().onCommit] { commit(QStringLiteral("Typed late")); };
    } else {
        ConfirmationModal *modal = confirmation(card.identifier);
        ASSERT_NE(modal, nullptr);
        // Copied before the switch, since `modal` may no longer exist once its card has closed.
        answer = modal->options().onConfirm;
    }
    ASSERT_NO_FATAL_FAILURE(switchFromFileMenu(second));
    EXPECT_FALSE(window->modalStack().contains(card.identifier)) << "the card left with its library";
    // Taken after the switch and before the answer, so it describes the second library. A late
    // "Typed late" folder would make the list one longer than this.
    const QList<Folder> folders = manager->folders.get();
    const QList<Tag> tags = manager->tags.get();

    // An answer runs once its card has faded out and is gone.
    answer();
    // Looks for card widgets in the window, not entries in the stack, because a card can leave the
    // stack while it is still fading.
    EXPECT_TRUE(waitUntil([&] { return window->findChildren<ModalCard *>().isEmpty(); }));
    settle();
    EXPECT_EQ(trashedCount(), 2) << "the second library's trash is untouched";
    EXPECT_EQ(manager->folders.get(), folders);
    EXPECT_EQ(manager->tags.get(), tags);
    // What the database holds, read again from scratch.
    ASSERT_NO_FATAL_FAILURE(open(second));
    EXPECT_EQ(trashedCount(), 2);
    EXPECT_EQ(manager->folders.get().size(), folders.size());
}

// The label ends the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    SidebarCommands, LibraryBoundCardCases,
    ::testing::Values(
        BoundCardCase{"empty_trash", FolderActions::emptyTrashConfirm,
                      [](FolderActions &actions, const Uuid &, const Uuid &) { actions.confirmEmptyTrash(); }},
        BoundCardCase{"delete_folder", FolderActions::deleteFolderConfirm,
                      [](FolderActions &actions, const Uuid &folder, const Uuid &) {
                          actions.confirmDeleteFolder(folder);
                      }},
        BoundCardCase{"delete_tag", FolderActions::deleteTagConfirm,
                      [](FolderActions &actions, const Uuid &, const Uuid &tag) { actions.confirmDeleteTag(tag); }},
        BoundCardCase{"new_folder", FolderActions::newFolderModal,
                      [](FolderActions &actions, const Uuid &, const Uuid &) { actions.showNewFolderModal(); }, true},
        BoundCardCase{"rename_folder", FolderActions::renameFolderModal,
                      [](FolderActions &actions, const Uuid &folder, const Uuid &) {
                          actions.showRenameFolderModal(folder);
                      },
                      true}),
    [](const ::testing::TestParamInfo<BoundCardCase> &info) { return std::string(info.param.label); });

// The open flow passes through no library on its way from one to the next today; a card must not rely
// on that, nor close when only the open library's name or colour changes.
TEST_F(LibraryBoundCardsTest, a_card_closes_when_the_open_library_changes_straight_to_another) {
    folderActions->confirmEmptyTrash();
    ASSERT_TRUE(window->modalStack().contains(FolderActions::emptyTrashConfirm));

    // The copy keeps its id and differs only in name, so a card that compared whole values would
    // wrongly close here.
    Library renamed = first;
    renamed.name = QStringLiteral("First v2");
    manager->currentLibrary.set(renamed);
    EXPECT_TRUE(window->modalStack().contains(FolderActions::emptyTrashConfirm)) << "still the same library";

    // Goes from one library to the other with no empty value between them, and without opening
    // anything.
    manager->currentLibrary.set(second);
    EXPECT_FALSE(window->modalStack().contains(FolderActions::emptyTrashConfirm));
}

TEST_F(LibraryBoundCardsTest, emptying_the_trash_deletes_the_assets_it_counted_and_not_one_trashed_since) {
    folderActions->confirmEmptyTrash();
    ConfirmationModal *modal = confirmation(FolderActions::emptyTrashConfirm);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().message,
              QStringLiteral("This will permanently delete 1 asset. This action cannot be undone."));
    // The trash now holds 2 assets while the card still speaks of 1. Confirming must leave 1;
    // counting afresh at that moment would leave 0.
    addAsset(QStringLiteral("trashed-later"), true);

    modal->options().onConfirm();
    ASSERT_TRUE(waitUntil([&] { return trashedCount() == 1; })) << "the counted asset is deleted";
    settle();
    // The wait above ends as soon as the count touches 1, so it is checked again in case the
    // deletion went on to the later asset. It also guarantees that first() has an element to
    // return.
    ASSERT_EQ(trashedCount(), 1);
    EXPECT_EQ(manager->assets.get().first().name, QStringLiteral("trashed-later"));
}

} // namespace
