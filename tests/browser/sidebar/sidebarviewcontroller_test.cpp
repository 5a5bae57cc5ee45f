// The sidebar pane: launch selection, following the library, forwarding requests, and how it looks.

#include "sidebarfixture.h"

#include "browser/sidebar/libraryswitchercell.h"
#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebarnotificationcardview.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarrowcell.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/tokencolors.h"
#include "platform/blockingwait.h"
#include "support/pictureprobe.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>

namespace tarvel::test {
namespace {

using Kind = SidebarItem::Kind;

// Builds the real sidebar on the services of the base fixture, with a RecordingShell as its
// delegate. Selections arrive in shell.selected and other requests in shell.requests, both in the
// order they were made.
class SidebarViewControllerTest : public SidebarTest {
protected:
    std::unique_ptr<SidebarViewController> makeSidebar() {
        auto sidebar = std::make_unique<SidebarViewController>(services());
        // The delegate is set before the sidebar is shown and events run, so that the launch
        // selection reaches the shell.
        sidebar->setDelegate(&shell);
        sidebar->resize(240, 560);
        sidebar->show();
        QCoreApplication::processEvents();
        return sidebar;
    }
    // Finds the cell through the item's current row, so call it again after a change instead of
    // keeping the pointer. The result is null when the item has no row or when its row holds
    // another kind of widget, as the switcher's row does.
    static SidebarRowCell *cellOf(SidebarViewController &sidebar, const SidebarItem &item) {
        const std::optional<int> row = sidebar.dataSource().rowForItem(item);
        return row ? qobject_cast<SidebarRowCell *>(sidebar.outlineView().rowWidget(*row)) : nullptr;
    }

    RecordingShell shell;
};

TEST_F(SidebarViewControllerTest, launch_selects_all_and_tells_the_shell) {
    addAsset(QStringLiteral("a"));
    auto sidebar = makeSidebar();
    // Exactly one call: the launch selection must not be reported twice.
    ASSERT_EQ(shell.selected.size(), 1);
    EXPECT_EQ(shell.selected.first(), SidebarItem::all());
    EXPECT_EQ(sidebar->selectedItem(), SidebarItem::all());
    SidebarRowCell *all = cellOf(*sidebar, SidebarItem::all());
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isExplicitlySelected());
    EXPECT_EQ(all->countText(), QStringLiteral("1"));
    // Row 0 holds the library switcher, which has its own cell type and so can't be fetched with
    // cellOf.
    auto *switcher = qobject_cast<LibrarySwitcherCell *>(sidebar->outlineView().rowWidget(0));
    ASSERT_TRUE(switcher);
    EXPECT_EQ(switcher->name(), QStringLiteral("Moodboards"));
}

TEST_F(SidebarViewControllerTest, a_renamed_folder_stays_selected_and_another_library_selects_all) {
    const Uuid folder = addFolder(QStringLiteral("Posters"));
    auto sidebar = makeSidebar();
    sidebar->selectItem(SidebarItem::folder(folder));
    EXPECT_EQ(shell.selected.last(), SidebarItem::folder(folder));

    // The item is identified by the folder's Uuid, not its name, so the same SidebarItem finds the
    // row before and after the rename.
    manager->renameFolder(folder, QStringLiteral("Print"));
    settle();
    SidebarRowCell *cell = cellOf(*sidebar, SidebarItem::folder(folder));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), QStringLiteral("Print"));
    EXPECT_TRUE(cell->isExplicitlySelected());
    EXPECT_EQ(sidebar->dataSource().currentSelection(), SidebarItem::folder(folder));

    blockingWait(manager->closeLibrary());
    settle();
    // Closing the library doesn't empty the outline: nine root nodes remain, and the switcher in
    // row 0 says that no library is open.
    EXPECT_EQ(sidebar->dataSource().rootNodes().size(), 9);
    auto *switcher = qobject_cast<LibrarySwitcherCell *>(sidebar->outlineView().rowWidget(0));
    EXPECT_EQ(switcher->name(), QStringLiteral("No Library"));

    ASSERT_TRUE(blockingWait(manager->openLibrary(library)));
    settle();
    // Opening a library starts over at All, even though a folder was selected before the same
    // library was closed.
    EXPECT_EQ(shell.selected.last(), SidebarItem::all());
}

TEST_F(SidebarViewControllerTest, counts_follow_asset_changes_and_the_count_setting) {
    const Asset asset = addAsset(QStringLiteral("a"));
    auto sidebar = makeSidebar();
    manager->moveAssetsToTrash({asset.id});
    // Time is moved by hand on the fixture's clock instead of slept through. settle() then lets
    // the new counts arrive.
    clock.advance(std::chrono::milliseconds(250));
    settle();
    EXPECT_EQ(cellOf(*sidebar, SidebarItem::of(Kind::trash))->countText(), QStringLiteral("1"));
    // The only asset went to the trash, so All drops from 1 to 0. A count of zero is shown as no
    // text, not as "0".
    EXPECT_EQ(cellOf(*sidebar, SidebarItem::all())->countText(), QString());
    settings->showSidebarCounts.set(false);
    // Read without settle(), so the cells must follow the setting at once.
    EXPECT_EQ(cellOf(*sidebar, SidebarItem::of(Kind::trash))->countText(), QString());
}

TEST_F(SidebarViewControllerTest, clicks_reach_the_shell_and_the_switcher_row_is_never_selected) {
    auto sidebar = makeSidebar();
    sidebar->setSettingsAvailable(true);
    SidebarOutlineView &outline = sidebar->outlineView();
    // A click on the switcher row asks for the library menu and must leave the selection alone.
    QTest::mouseClick(&outline, Qt::LeftButton, {}, outline.rowRect(0).center());
    // The row is looked up by its item, so the click doesn't depend on where Recent stands in the
    // outline.
    QTest::mouseClick(&outline, Qt::LeftButton, {},
                      outline.rowRect(*sidebar->dataSource().rowForItem(SidebarItem::of(Kind::recent))).center());
    QTest::mouseClick(&sidebar->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(shell.requests, QStringList({"library menu", "settings"}));
    EXPECT_EQ(shell.selected.last(), SidebarItem::of(Kind::recent));
    EXPECT_EQ(sidebar->dataSource().currentSelection(), SidebarItem::of(Kind::recent));
}

// Files dragged from the file manager are always answered as a copy, also when it proposes a move (Shift):
// answering a move would let the file manager delete the originals once they are imported.
TEST_F(SidebarViewControllerTest, files_dragged_onto_a_row_are_answered_as_a_copy_never_a_move) {
    const Uuid folder = addFolder(QStringLiteral("Imports"));
    auto sidebar = makeSidebar();
    SidebarOutlineView &outline = sidebar->outlineView();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("shot.png")))});

    // Shift makes Qt propose a move and no modifier a copy. The trash is the one target here that
    // refuses files.
    const struct {
        const char *label;
        SidebarItem target;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
    } cases[]{
        {"folder, move proposed", SidebarItem::folder(folder), Qt::ShiftModifier, true},
        {"folder, copy proposed", SidebarItem::folder(folder), Qt::NoModifier, true},
        {"all, move proposed", SidebarItem::all(), Qt::ShiftModifier, true},
        {"favourites, move proposed", SidebarItem::of(Kind::favorites), Qt::ShiftModifier, true},
        {"trash, move proposed", SidebarItem::of(Kind::trash), Qt::ShiftModifier, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QPoint point = outline.rowRect(*sidebar->dataSource().rowForItem(c.target)).center();
        // Both actions are offered, so the modifier alone decides which one is proposed.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        // The events go straight to the outline in the order a real drag delivers them: enter,
        // move, drop. Only the answers to the move and the drop are checked.
        QDragEnterEvent enter(point, offered, &files, Qt::LeftButton, c.modifiers);
        QCoreApplication::sendEvent(&outline, &enter);
        QDragMoveEvent move(point, offered, &files, Qt::LeftButton, c.modifiers);
        QCoreApplication::sendEvent(&outline, &move);
        EXPECT_EQ(move.isAccepted(), c.accepted);
        QDropEvent drop(QPointF(point), offered, &files, Qt::LeftButton, c.modifiers);
        // Guards the test's own premise: unless Shift really proposes a move here, the copy answer
        // below would prove nothing.
        ASSERT_EQ(drop.proposedAction(), c.modifiers & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction);
        QCoreApplication::sendEvent(&outline, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        // A refused drag has no action worth comparing, so the trash case ends with the acceptance
        // checks.
        if (c.accepted) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        }
        // Lets whatever the drop set going run before the next row is tried.
        settle();
    }
}

// The pointer on the strip of the back card that peeks out above the front card lifts that card 4 pixels
// into the band above the stack and makes it opaque; leaving lowers it to its place at 0.7 again, and the
// band then passes clicks on to the outline beneath.
TEST_F(SidebarViewControllerTest, a_hovered_back_card_rises_4_pixels_opaque_and_settles_back_when_left) {
    settings->extensionBannerDismissed.set(false); // the extension card in front, the model card behind
    // Must be set before makeSidebar, because the sidebar gets its card sources when it is built.
    cardSources.hasDownloadedModels = [] { return false; };
    auto sidebar = makeSidebar();
    // Asks for the stack on every use, since it can be null until the cards have been set up.
    const auto stack = [&] { return sidebar->notificationCards().stack(); };
    ASSERT_TRUE(waitUntil([&] { return stack() && stack()->cards().size() == 2; }));
    SidebarNotificationCardView *back = stack()->cards().at(1);
    // Taken before the pointer moves, as the baseline for both the rise and the return.
    const int restingTop = back->y();
    // pointIn turns a point in the card into sidebar coordinates. Three pixels below the card's
    // top lies in the strip that the front card leaves free.
    const QPoint strip = pointIn(*sidebar, *back, {back->width() / 2, 3});
    // Just above the resting card, inside the band a risen card fills.
    const QPoint band = pointIn(*sidebar, *back, {back->width() / 2, -2});
    // The grabbed image is measured in device pixels: at a ratio of 2, the sidebar point (10, 20)
    // is pixel (20, 40).
    const auto pictureAt = [&](QPoint point) { return sidebar->grab().toImage().pixelColor(point * sidebar->devicePixelRatioF()); };
    const QColor bandAtRest = pictureAt(band);
    EXPECT_NE(sidebar->childAt(band), stack()) << "the empty band takes no clicks";
    EXPECT_EQ(sidebar->childAt(strip), back);

    QTest::mouseMove(sidebar.get(), strip);
    // Position and opacity are both waited for, because the card moves over time. The exact
    // comparison holds only once both have landed on their end values.
    ASSERT_TRUE(waitUntil([&] { return back->y() == restingTop - 4 && back->opacity() == 1.0; }))
        << "top " << back->y() << " opacity " << back->opacity();
    // The band point is 2 pixels above the resting card. After a rise of 4 it lies 2 pixels inside
    // the card, so the card now takes the pointer there.
    EXPECT_EQ(sidebar->childAt(band), back);
    EXPECT_NE(pictureAt(band), bandAtRest) << "the risen card is drawn above the stack";
    saveScreenshot(sidebar->grab().toImage(), QStringLiteral("sidebar-back-card-hovered"));

    // A point near the top of the pane, far from the cards, ends the hover.
    QTest::mouseMove(sidebar.get(), QPoint(sidebar->width() / 2, 40));
    ASSERT_TRUE(waitUntil([&] {
        return back->y() == restingTop && back->opacity() == SidebarNotificationCardView::backCardOpacity;
    })) << "top " << back->y() << " opacity " << back->opacity();
    EXPECT_EQ(pictureAt(band), bandAtRest);
    EXPECT_NE(sidebar->childAt(band), stack());

    // Brought to the front, the card leaves its hover behind.
    QTest::mouseMove(sidebar.get(), strip);
    ASSERT_TRUE(waitUntil([&] { return back->opacity() == 1.0; }));
    // The click goes to whichever widget lies under the strip, with the point mapped into that
    // widget's own coordinates.
    QTest::mouseClick(sidebar->childAt(strip), Qt::LeftButton, {}, sidebar->childAt(strip)->mapFrom(sidebar.get(), strip));
    ASSERT_EQ(stack()->cards().first(), back);
    // Checked without waiting: coming to the front must drop the raise at once, not animate it
    // away.
    EXPECT_EQ(back->hoverRaise(), 0);
    EXPECT_EQ(back->opacity(), 1.0);
}

// Renders the sidebar in light and dark over the window's page colour: the selected row is filled with
// the accent and every text is whole.
TEST_F(SidebarViewControllerTest, renders_in_light_and_dark) {
    const Uuid logos = addFolder(QStringLiteral("Logos"));
    // A title that strains the 240 pixel width, for the labelsFit check below.
    addFolder(QStringLiteral("Landing pages with a very long folder name"));
    const Uuid icons = addFolder(QStringLiteral("Icons"));
    // Odd numbers go to Logos and even ones to Icons, six each. Numbers 0, 3, 6 and 9 become
    // favourites, so several rows have a count to draw.
    for (int i = 0; i < 12; ++i) {
        const Asset a = addAsset(QStringLiteral("shot%1").arg(i), i);
        manager->addAssetsToFolder({a.id}, i % 2 ? logos : icons);
        if (i % 3 == 0)
            manager->toggleFavorite(a.id);
    }
    manager->moveAssetsToTrash({manager->assets.get().first().id});
    auto sidebar = makeSidebar();
    // Recounts directly, so the pictures show current counts without moving the clock.
    sidebar->dataSource().reloadCounts();
    sidebar->selectItem(SidebarItem::folder(logos));

    const auto rows = sidebar->findChildren<SidebarRowCell *>();
    // findChildren also returns hidden cells, so visibility is part of the search. Otherwise a
    // cell that is not on screen could be measured.
    const auto selected = std::find_if(rows.begin(), rows.end(), [&](const SidebarRowCell *row) {
        return row->isVisible() && row->item() == SidebarItem::folder(logos);
    });
    ASSERT_NE(selected, rows.end());
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        QCoreApplication::processEvents();
        // Twice the size at a ratio of 2, so 240 by 560 becomes 480 by 1120 pixels while painting
        // still uses the sidebar's own coordinates.
        QImage image(sidebar->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // DrawChildren leaves out the sidebar's own window background, so the page colour has to
        // be laid down first.
        image.fill(colors::pageBackground().resolve());
        QPainter painter(&image);
        sidebar->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        // Painting must be finished before the image is read and saved.
        painter.end();
        const QString name = mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Left of the icon, where only the row's background is drawn.
        EXPECT_TRUE(showsColors(image, {{QStringLiteral("the selected row"),
                                         pointIn(*sidebar, **selected, {3, (*selected)->height() / 2}),
                                         colors::actionsPrimaryDefault().resolve()}}))
            << name.toStdString();
        EXPECT_TRUE(labelsFit(*sidebar));
        saveScreenshot(image, QStringLiteral("sidebar-%1").arg(name));
    }
    // The shared appearance outlives this test, so the mode is put back for those that follow.
    Appearance::shared().setMode(AppearanceMode::system);
}

} // namespace
} // namespace tarvel::test
