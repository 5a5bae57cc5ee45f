// The folder name screens as the user meets them: opened by the sidebar's commands on the main window's
// modal stack over a real library, typed into at once, and committed with Return.

#include "shell/folderactions.h"
#include "shell/mainwindow.h"
#include "shell/modalstack.h"
#include "screens/modals/nameentrymodal.h"
#include "design/tarveltextfield.h"
#include "library/openlibraryfixture.h"
#include "design/appearance.h"
#include "shell/modalcard.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Builds a window over a library that has one folder, and opens the name screens through
// FolderActions. The tests read the result from the manager, not from what the window draws.
class NameEntryCardTest : public test::OpenLibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Moodboards"), LibraryColor::blue));
        // The rename case finds this folder with first(), and the new folder case expects it to
        // remain beside the added one.
        manager->createFolder(QStringLiteral("Onboarding"));
        window = std::make_unique<MainWindow>(
            MainSplitView::Dependencies{clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
        window->show();
        window->activateWindow();
        // The tests ask for the application's focus widget, which is null until the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        actions = std::make_unique<FolderActions>(FolderActions::Dependencies{
            *manager, window->splitView(), [](NameEntryRequest request) { return new NameEntryModal(request); }});
    }

    // The actions were given the window's split view, so they are dropped before the window. The
    // window's readiness callback reads the manager, so the library closes last.
    void TearDown() override {
        actions.reset();
        window.reset();
        closeLibrary();
    }

    // Keeps the manager's own order. The tests compare whole lists, so order and leftover folders
    // count too.
    QStringList folderNames() const {
        QStringList names;
        for (const Folder &folder : manager->folders.get())
            names << folder.name;
        return names;
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FolderActions> actions;
};

// expectedFolders is the complete list after Return. For the rename it holds only "Typography",
// which shows that the old name is gone and that no second folder was made.
struct TypedNameCase {
    const char *label;
    bool rename;
    QStringList expectedFolders;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TypedNameCase &typed, std::ostream *out) { *out << typed.label; }

// Takes the parameter interface alone, because the fixture already derives from ::testing::Test
// and TestWithParam would bring in a second copy of that base.
class TypedNameCases : public NameEntryCardTest, public ::testing::WithParamInterface<TypedNameCase> {};

// What the user types goes where the keyboard focus is: the card must put it in the name field, with a
// rename's current name selected so that typing replaces it, and Return must commit.
TEST_P(TypedNameCases, the_card_opens_with_the_name_field_focused_and_typing_then_return_makes_the_change) {
    const TypedNameCase &typed = GetParam();
    if (typed.rename)
        actions->showRenameFolderModal(manager->folders.get().first().id);
    else
        actions->showNewFolderModal();
    const QString identifier = typed.rename ? FolderActions::renameFolderModal : FolderActions::newFolderModal;
    // Checked before the next line, which uses the card without a null test.
    ASSERT_TRUE(window->modalStack().contains(identifier));
    auto *screen = qobject_cast<NameEntryModal *>(window->modalStack().card(identifier)->content());
    ASSERT_NE(screen, nullptr);

    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, screen->field()->lineEdit()) << "focus is on " << focused->metaObject()->className();
    EXPECT_EQ(screen->field()->lineEdit()->selectedText(), typed.rename ? QStringLiteral("Onboarding") : QString());

    // The keys go to the widget that has the focus, not to the field by name, so a card that
    // focused something else would fail here as it would for a user.
    QTest::keyClicks(focused, QStringLiteral("Typography"));
    QTest::keyClick(focused, Qt::Key_Return);
    // Closing is waited for, not checked once. The screen and its field may be gone after this, so
    // the last check uses only the manager.
    ASSERT_TRUE(waitUntil([&] { return window->modalStack().isEmpty(); })) << "Return committed and closed the card";
    EXPECT_EQ(folderNames(), typed.expectedFolders);
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ between cases.
INSTANTIATE_TEST_SUITE_P(
    FolderScreens, TypedNameCases,
    ::testing::Values(TypedNameCase{"new_folder", false, {QStringLiteral("Onboarding"), QStringLiteral("Typography")}},
                      TypedNameCase{"rename_folder", true, {QStringLiteral("Typography")}}),
    [](const ::testing::TestParamInfo<TypedNameCase> &info) { return std::string(info.param.label); });

// The card by the keyboard: every stop Tab reaches shows its ring, the name field too, as the window's
// search box does.
TEST_F(NameEntryCardTest, every_stop_tab_reaches_shows_its_ring_the_name_field_too) {
    actions->showNewFolderModal();
    ModalCard *card = window->modalStack().card(FolderActions::newFolderModal);
    ASSERT_NE(card, nullptr);
    // A card without a graphics effect counts as fully faded in. The ring checks and pictures wait
    // for that, so they do not meet a half-transparent card.
    ASSERT_TRUE(waitUntil([card] { return !card->graphicsEffect(); })) << "the card never faded in";
    auto *screen = qobject_cast<NameEntryModal *>(card->content());
    ASSERT_NE(screen, nullptr);
    QLineEdit *field = screen->field()->lineEdit();
    ASSERT_TRUE(test::tabTo(field));
    EXPECT_TRUE(test::showsFocusRing(field));
    // Covers the card's other stops as well; the message lists the ones that fail.
    const QList<QWidget *> unseen = test::stopsWithoutAVisibleRing();
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << test::describe(unseen);
    // Light comes last, so a complete run leaves the shared Appearance in light for the tests that
    // follow.
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        // The focus is brought back to the field after each change of mode, so that the picture
        // shows its ring.
        ASSERT_TRUE(test::tabTo(field));
        test::saveScreenshot(window->grab().toImage(), mode == AppearanceMode::dark
                                                           ? QStringLiteral("new-folder-field-ring-dark")
                                                           : QStringLiteral("new-folder-field-ring-light"));
    }
}

} // namespace
