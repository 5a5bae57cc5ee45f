// Where the keyboard focus ring shows on the assembled window: only where the user went with the keyboard.
// Focus that the window moves after a click (a card closing, the set-up screen making way, a library
// switch) shows no ring, and a click takes away a ring that Tab put up.

#include "browserwindowfixture.h"

#include "browser/content/contentviewcontroller.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarsectionheaderview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appiconbutton.h"
#include "platform/blockingwait.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "storage/folderurl.h"
#include "support/keyboardwalk.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class FocusRingWindow : public BrowserWindowTest {
public:
    void renameFolderWithTheMouse() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        ASSERT_NO_FATAL_FAILURE(clickFirstCell());
        ASSERT_NO_FATAL_FAILURE(chooseFromFolderMenu(QStringLiteral("Rename")));
        ASSERT_NO_FATAL_FAILURE(clickInTopCard(QStringLiteral("done")));
        ASSERT_TRUE(waitUntil([this] { return cardsGone(); }));
    }

    void switchLibraryWithTheMouse() {
        const Result<Library> other = store->createLibrary(
            QStringLiteral("Archive"), folderURL(root.filePath(QStringLiteral("Archive"))), LibraryColor::green);
        ASSERT_TRUE(other);
        store->addToRecentLibraries(*other);
        ASSERT_NO_FATAL_FAILURE(showWindow());
        ASSERT_NO_FATAL_FAILURE(clickFirstCell());
        QTimer::singleShot(0, [] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : popup->actions())
                    if (action->text() == QStringLiteral("Archive"))
                        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
            }
        });
        click(*sidebar->outlineView().rowWidget(0));
        ASSERT_TRUE(waitUntil([this, id = other->id] {
            clock.advance(100ms);
            const std::optional<Library> open = manager->currentLibrary.get();
            return open && open->id == id && manager->isLoaded.get();
        }));
        ASSERT_NO_FATAL_FAILURE(reload());
    }

    void createFirstLibraryWithTheMouse() {
        blockingWait(manager->closeLibrary());
        librarySetupScreenFactory = [this](std::function<void(const Library &)> onLibraryReady) {
            openFromScreen = std::move(onLibraryReady);
            auto *screen = new QWidget;
            auto *name = new QLineEdit(screen);
            auto *create = new QPushButton(QStringLiteral("Create Library"), screen);
            create->setObjectName(QStringLiteral("create"));
            auto *layout = new QVBoxLayout(screen);
            layout->addWidget(name);
            layout->addWidget(create);
            screen->setFocusProxy(name);
            return screen;
        };
        noLibraryToReopen = true;
        ASSERT_NO_FATAL_FAILURE(showWindow());
        auto *create = window->findChild<QPushButton *>(QStringLiteral("create"));
        ASSERT_NE(create, nullptr);
        create->parentWidget()->setFocus(Qt::OtherFocusReason);
        QObject::connect(create, &QPushButton::clicked, create, [this] { openFromScreen(library); });
        click(*create);
        ASSERT_TRUE(waitUntil([this] {
            clock.advance(100ms);
            return manager->isLoaded.get() && content().librarySetupOverlay() == nullptr &&
                   !window->splitView().isAnimatingSidebarToggle();
        }));
        settle();
    }

protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        for (int i = 0; i < 6; ++i)
            addAsset(QStringLiteral("Shot %1").arg(i), QSize(240, 160));
        manager->createFolder(QStringLiteral("Moodboard"));
        // The name screen reduced to a field and a button that hand over its text, as the real one does with
        // its Create button and Return.
        nameEntryScreen = [](NameEntryRequest request) {
            auto *screen = new QWidget;
            auto *field = new QLineEdit(request.initialName, screen);
            auto *done = new QPushButton(QStringLiteral("Done"), screen);
            done->setObjectName(QStringLiteral("done"));
            auto *layout = new QVBoxLayout(screen);
            layout->addWidget(field);
            layout->addWidget(done);
            screen->setFocusProxy(field);
            auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen, request.onDismiss);
            escape->setContext(Qt::WidgetWithChildrenShortcut);
            const auto commit = [field, request] {
                request.onCommit(field->text().trimmed().isEmpty() ? QStringLiteral("Named") : field->text().trimmed());
            };
            QObject::connect(done, &QPushButton::clicked, screen, commit);
            QObject::connect(field, &QLineEdit::returnPressed, screen, commit);
            return screen;
        };
    }

    // Clicks the first cell in reading order, which selects its asset and gives the grid the keyboard. (The
    // grid keeps views for cells just out of sight too.)
    void clickFirstCell() {
        const auto placeOf = [this](const QWidget *cell) {
            const QPoint place = cell->mapTo(window.get(), QPoint());
            return std::pair(place.y(), place.x());
        };
        AssetThumbnailView *first = nullptr;
        for (AssetThumbnailView *cell : grid().visibleViews())
            if (!first || placeOf(cell) < placeOf(first))
                first = cell;
        ASSERT_NE(first, nullptr);
        click(*first);
        ASSERT_EQ(QApplication::focusWidget(), &grid().contentView());
    }

    int rowOf(const SidebarItem &item) {
        const std::optional<int> row = sidebar->dataSource().rowForItem(item);
        EXPECT_TRUE(row);
        return row.value_or(0);
    }
    Uuid folderID() const { return manager->folders.get().value(0).id; }

    // What the set-up screen was given to open the library the user made on it.
    std::function<void(const Library &)> openFromScreen;

    // Right-clicks the folder's row and clicks `command` in the menu that opens.
    void chooseFromFolderMenu(const QString &command) {
        SidebarOutlineView &outline = sidebar->outlineView();
        bool chosen = false;
        // The menu may open at once or a turn later, in an event loop of its own or not.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&chosen, &watch, command] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                return;
            watch.stop();
            for (QAction *action : popup->actions()) {
                if (action->text() == command) {
                    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                    chosen = true;
                }
            }
        });
        watch.start();
        click(outline, outline.rowRect(rowOf(SidebarItem::folder(folderID()))).center(), Qt::RightButton);
        ASSERT_TRUE(waitUntil([&chosen] { return chosen; }));
    }

    // No card left in the window, not even one fading out over it.
    bool cardsGone() const {
        const QList<ModalCard *> cards = window->findChildren<ModalCard *>();
        return std::none_of(cards.cbegin(), cards.cend(), [](const ModalCard *card) { return card->isVisible(); });
    }

    // Clicks the named button of the card on top of the window's modal stack.
    void clickInTopCard(const QString &button) {
        ModalStack &modals = window->modalStack();
        ASSERT_TRUE(waitUntil([&modals] { return !modals.topIdentifier().isEmpty(); }));
        auto *target = modals.card(modals.topIdentifier())->findChild<QPushButton *>(button);
        ASSERT_NE(target, nullptr);
        click(*target);
    }
};

struct MouseFlow {
    const char *name;
    // Shows the window and does what the user does with the mouse alone.
    void (FocusRingWindow::*run)();
};

class FocusRingTest : public FocusRingWindow, public testing::WithParamInterface<MouseFlow> {};

const MouseFlow mouseFlows[] = {
    {"renaming_a_folder_from_its_menu", &FocusRingWindow::renameFolderWithTheMouse},
    {"switching_the_library_from_the_switcher", &FocusRingWindow::switchLibraryWithTheMouse},
    {"creating_the_first_library_on_the_setup_screen", &FocusRingWindow::createFirstLibraryWithTheMouse},
};

// After each flow done with the mouse no control shows a ring, and clicks on sidebar rows show none either.
TEST_P(FocusRingTest, focus_moved_after_a_mouse_action_shows_no_ring) {
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().run)());
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{}) << "ringed: " << QApplication::focusWidget();
    SidebarOutlineView &outline = sidebar->outlineView();
    for (const SidebarItem &item : {SidebarItem::of(SidebarItem::Kind::favorites), SidebarItem::all()}) {
        click(outline, outline.rowRect(rowOf(item)).center());
        EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{});
    }
}

INSTANTIATE_TEST_SUITE_P(MouseFlows, FocusRingTest, testing::ValuesIn(mouseFlows),
                         [](const testing::TestParamInfo<MouseFlow> &info) { return std::string(info.param.name); });

// A ring Tab put up goes with the next click, also a click that leaves the focus where it is.
TEST_F(FocusRingTest, a_click_takes_away_the_ring_tab_put_up) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(clickFirstCell());
    SidebarOutlineView &outline = sidebar->outlineView();
    ASSERT_TRUE(tabTo(&outline));
    EXPECT_TRUE(showsFocusRing(&outline));
    click(outline, outline.rowRect(rowOf(SidebarItem::of(SidebarItem::Kind::favorites))).center());
    ASSERT_EQ(QApplication::focusWidget(), &outline);
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{});
}

// A closed card gives the focus back to where it was (the sidebar, which the right click gave it): after a
// click without a ring, after Esc with one.
TEST_F(FocusRingTest, a_closed_card_gives_the_focus_back_to_where_it_was) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(clickFirstCell());
    ASSERT_NO_FATAL_FAILURE(chooseFromFolderMenu(QStringLiteral("Rename")));
    ASSERT_NO_FATAL_FAILURE(clickInTopCard(QStringLiteral("done")));
    ASSERT_TRUE(waitUntil([this] { return cardsGone(); }));
    SidebarOutlineView &outline = sidebar->outlineView();
    EXPECT_EQ(QApplication::focusWidget(), &outline);
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{});

    ASSERT_NO_FATAL_FAILURE(clickFirstCell());
    ASSERT_TRUE(tabTo(&outline));
    ASSERT_NO_FATAL_FAILURE(chooseFromFolderMenu(QStringLiteral("Rename")));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    press(QKeySequence(Qt::Key_Escape));
    ASSERT_TRUE(waitUntil([this] { return cardsGone(); }));
    EXPECT_EQ(QApplication::focusWidget(), &outline);
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{&outline});
}

// The sidebar's Folders "+" by the keyboard: Return opens the name card, and once the card has gone, with
// the folder made by Return or with nothing made by Esc, the keyboard is back on the "+", ringed. The new
// folder rebuilds the sidebar's rows, and the "+" the card was to give the keyboard back to went with them:
// the keyboard went nowhere.
class FolderNamingKeys : public FocusRingWindow, public testing::WithParamInterface<Qt::Key> {
protected:
    // The "+" of the Folders section as the sidebar shows it now.
    QWidget *foldersPlus() const {
        SidebarOutlineView &outline = sidebar->outlineView();
        for (int row = 0; row < outline.rowCount(); ++row) {
            auto *header = qobject_cast<SidebarSectionHeaderView *>(outline.rowWidget(row));
            if (header && header->title() == QStringLiteral("Folders"))
                return header->addButton();
        }
        return nullptr;
    }
};

TEST_P(FolderNamingKeys, after_the_name_card_the_keyboard_is_back_on_the_plus) {
    const Qt::Key key = GetParam();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(clickFirstCell());
    ASSERT_TRUE(tabTo(foldersPlus())) << "Tab never reaches the Folders \"+\"";
    press(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typography"));
    press(QKeySequence(key));
    ASSERT_TRUE(waitUntil([this] { return cardsGone(); }));
    QStringList folders;
    for (const Folder &folder : manager->folders.get())
        folders << folder.name;
    EXPECT_EQ(folders.contains(QStringLiteral("Typography")), key == Qt::Key_Return);

    QWidget *plus = foldersPlus();
    ASSERT_NE(plus, nullptr);
    QWidget *focused = QApplication::focusWidget();
    EXPECT_EQ(focused, plus) << "the keyboard is on "
                             << (focused ? describe({focused}) : std::string("nothing"));
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{plus});
    // And it works from there: Return names the next folder.
    press(QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Keys, FolderNamingKeys, testing::Values(Qt::Key_Return, Qt::Key_Escape),
                         [](const testing::TestParamInfo<Qt::Key> &info) {
                             return std::string(info.param == Qt::Key_Return ? "return" : "escape");
                         });

} // namespace
} // namespace tarvel::test
