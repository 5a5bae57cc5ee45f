// The context menu's items for each kind of selection, and what its actions change.
#include "browser/grid/assetgridcontentview.h"
#include "gridfixture.h"

#include "support/contextmenuwatch.h"
#include "support/qtprinters.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

// Builds the context menu for given asset ids and compares its titles, then calls the content
// view's actions and checks what reached the library, the desktop, the prompts or the grid's
// signals. Most tests call makeContextMenu or an action directly, so no menu opens on screen. The
// last ones send real key presses to the focused view and watch for the menu that opens. Each test
// starts with three assets, added before the grid is made, and with nothing selected unless it
// selects something.
class GridContextMenuTest : public GridTest {
protected:
    void SetUp() override {
        // The base goes first: addAsset needs the library it sets up.
        GridTest::SetUp();
        a = addAsset(QStringLiteral("A"), {800, 600});
        b = addAsset(QStringLiteral("B"), {800, 600});
        c = addAsset(QStringLiteral("C"), {800, 600});
        grid = makeGrid();
    }
    void TearDown() override {
        // The grid goes before the base takes the library down, and settle() runs in between for
        // what the grid left under way.
        grid.reset();
        settle();
        GridTest::TearDown();
    }

    // The titles of the menu, separators as "-", submenus followed by their items in brackets.
    static QStringList titles(const QMenu &menu) {
        QStringList list;
        for (const QAction *action : menu.actions()) {
            if (action->isSeparator()) {
                list.append(QStringLiteral("-"));
                continue;
            }
            QString title = action->text();
            if (!action->isEnabled())
                title += QStringLiteral(" (off)");
            if (action->isChecked())
                title += QStringLiteral(" (on)");
            list.append(title);
            // A submenu becomes one entry after its title: with items One and Two it reads "[One,
            // Two]", and an empty one reads "[]". The recursion marks disabled and checked items
            // inside it too.
            if (action->menu())
                list.append(QStringLiteral("[") + titles(*action->menu()).join(QStringLiteral(", ")) +
                            QStringLiteral("]"));
        }
        return list;
    }
    QStringList menuFor(const QList<Uuid> &ids, bool fromGrid = true) {
        return titles(*grid->contentView().makeContextMenu(ids, fromGrid));
    }

    // Copies from SetUp. Later changes in the library do not reach them, so tests read the current
    // state with asset(id).
    Asset a, b, c;
    std::unique_ptr<AssetGridView> grid;
};

TEST_F(GridContextMenuTest, one_plain_asset_in_a_library_without_folders_or_tags) {
    // Nothing answers the preview and similarity requests here, so their items are disabled.
    const QStringList expected = {
        "Open Preview (off)", "Explore similar (off)", "-", "Show in File Manager", "Open with Default App", "-",
        "Add to Favorites", "Copy to Clipboard", "-", "Move to Folder", "[]", "-", "Refresh AI Tags", "-",
        "Move to Trash"};
    EXPECT_EQ(menuFor({a.id}), expected);
    // With fromGrid false the menu differs by this one item and keeps the same order.
    QStringList fromGraph = expected;
    fromGraph.removeOne(QStringLiteral("Explore similar (off)"));
    EXPECT_EQ(menuFor({a.id}, false), fromGraph);
    EXPECT_TRUE(menuFor({}).isEmpty());
    // One id that the library does not know empties the whole menu, although a.id is valid.
    EXPECT_TRUE(menuFor({Uuid::create(), a.id}).isEmpty());
}

TEST_F(GridContextMenuTest, favourites_title_trash_section_and_processing_follow_the_selection) {
    manager->toggleFavorite(a.id);
    manager->toggleFavorite(b.id);
    // The title offers removal only when every selected asset is a favourite; adding c, which is
    // not, turns it back to "Add to Favorites".
    EXPECT_TRUE(menuFor({a.id, b.id}).contains(QStringLiteral("Remove from Favorites")));
    EXPECT_TRUE(menuFor({a.id, b.id, c.id}).contains(QStringLiteral("Add to Favorites")));
    EXPECT_TRUE(menuFor({a.id, b.id, c.id}).contains(QStringLiteral("Refresh AI Tags (3 items)")));
    // One queued asset is enough to disable the item for the whole selection.
    manager->visionQueue().setProcessingState(AssetProcessingState::queued(), c.id);
    EXPECT_TRUE(menuFor({a.id, c.id}).contains(QStringLiteral("Processing... (off)")));
    // A failed asset no longer counts as processing, so the item can be chosen again and counts
    // both assets.
    manager->visionQueue().setProcessingState(AssetProcessingState::failed("x"), c.id);
    EXPECT_TRUE(menuFor({a.id, c.id}).contains(QStringLiteral("Refresh AI Tags (2 items)")));
    manager->moveAssetsToTrash({a.id});
    // Only a is in the trash. It comes first in the selection, and the menu offers the trash
    // actions for both.
    const QStringList trashed = menuFor({a.id, b.id});
    EXPECT_TRUE(trashed.contains(QStringLiteral("Restore from Trash")));
    EXPECT_TRUE(trashed.contains(QStringLiteral("Delete Permanently")));
    EXPECT_FALSE(trashed.contains(QStringLiteral("Move to Trash")));
}

TEST_F(GridContextMenuTest, folder_and_tag_submenus_with_escaped_names_and_the_reference_check_mark) {
    manager->createFolder(QStringLiteral("Mood & Tone"));
    manager->createFolder(QStringLiteral("B"));
    const Tag t1 = manager->createTag(QStringLiteral("T1"), TagColor::red);
    const Tag t2 = manager->createTag(QStringLiteral("T2"), TagColor::blue);
    manager->addTagToAssets({a.id}, t1.id);
    manager->addTagToAssets({b.id, c.id}, t2.id);
    const Uuid shown = manager->folders.get().first().id;
    grid->currentSidebarItem = SidebarItem::folder(shown);
    const QStringList menu = menuFor({a.id, b.id, c.id});
    // The folder being shown is listed but disabled, since the assets are already there. Its "&"
    // is doubled because Qt reads a single one in a menu text as the mark of a shortcut letter.
    EXPECT_TRUE(menu.contains(QStringLiteral("[Remove from Folder, -, Mood && Tone (off), B]")));
    QStringList tagItems;
    // The expected items follow the library's own tag order. T1 is checked because the first asset
    // has it, though b and c do not; T2 is on those two and stays unchecked.
    for (const Tag &tag : manager->tags.get())
        tagItems.append(tag.id == t1.id ? QStringLiteral("T1 (on)") : tag.name);
    EXPECT_TRUE(menu.contains(QStringLiteral("[") + tagItems.join(QStringLiteral(", ")) + QStringLiteral("]")))
        << menu.join(QStringLiteral(" ")).toStdString();
}

TEST_F(GridContextMenuTest, add_to_favourites_makes_every_asset_a_favourite) {
    manager->toggleFavorite(a.id);
    // a is already a favourite and b is not. Flipping each one separately would take a out, so the
    // action has to give both the same state.
    grid->contentView().toggleFavorite({a.id, b.id});
    EXPECT_TRUE(asset(a.id).isFavorite);
    EXPECT_TRUE(asset(b.id).isFavorite);
    grid->contentView().toggleFavorite({a.id, b.id}); // now all are: "Remove from Favorites"
    EXPECT_FALSE(asset(a.id).isFavorite || asset(b.id).isFavorite);
}

TEST_F(GridContextMenuTest, move_to_folder_adds_moves_or_does_nothing_for_the_shown_folder) {
    manager->createFolder(QStringLiteral("F"));
    manager->createFolder(QStringLiteral("G"));
    const Uuid f = manager->folders.get()[0].id, g = manager->folders.get()[1].id;
    // No folder is shown yet, so this only adds F to the asset.
    grid->contentView().moveToFolder({a.id}, f);
    EXPECT_EQ(asset(a.id).folderIDs, QList<Uuid>{f});
    grid->currentSidebarItem = SidebarItem::folder(f);
    // Lets the change notice from the first move go out; otherwise it would still be pending and
    // hide whether the next call changed anything.
    clock.advance(std::chrono::seconds(1));
    grid->contentView().moveToFolder({a.id}, f);
    EXPECT_FALSE(manager->isAssetsDidChangePending());
    // With F shown, moving to G takes the asset out of F: the list holds G alone.
    grid->contentView().moveToFolder({a.id}, g);
    EXPECT_EQ(asset(a.id).folderIDs, QList<Uuid>{g});
    EXPECT_TRUE(manager->isAssetsDidChangePending());
}

TEST_F(GridContextMenuTest, toggle_tag_follows_the_first_asset) {
    const Tag t = manager->createTag(QStringLiteral("T"), TagColor::green);
    manager->addTagToAssets({b.id}, t.id);
    // a comes first and lacks the tag, so it is added to all three. b had it already and must not
    // get it twice.
    grid->contentView().toggleTag({a.id, b.id, c.id}, t.id);
    EXPECT_EQ(asset(b.id).tagIDs, QList<Uuid>{t.id});
    EXPECT_TRUE(asset(a.id).tagIDs.contains(t.id) && asset(c.id).tagIDs.contains(t.id));
    // Now the first asset has the tag, so the same call removes it from all.
    grid->contentView().toggleTag({a.id, b.id, c.id}, t.id);
    EXPECT_TRUE(asset(a.id).tagIDs.isEmpty() && asset(b.id).tagIDs.isEmpty() && asset(c.id).tagIDs.isEmpty());
}

TEST_F(GridContextMenuTest, file_actions_go_to_the_desktop_with_the_library_files) {
    const Asset video = addAsset(QStringLiteral("Clip"), {640, 360}, FileType::video);
    grid->contentView().showInFileManager({a.id, Uuid::create(), b.id});
    // The unknown id is skipped, and both files go to the desktop in one request rather than one
    // each.
    ASSERT_EQ(desktop.revealed.size(), 1);
    EXPECT_EQ(desktop.revealed.first(), (QList<QUrl>{*manager->assetFileURL(a), *manager->assetFileURL(b)}));
    grid->contentView().openWithDefaultApp({a.id, b.id});
    EXPECT_EQ(desktop.opened.size(), 2);
    grid->contentView().copyToClipboard({video.id});
    EXPECT_EQ(desktop.copies, 0); // no image: the clipboard keeps what it had
    grid->contentView().copyToClipboard({video.id, a.id});
    // The picture arrives later, so the copy is waited for. Both files are copied, while the image
    // can only come from a, as the video has none.
    ASSERT_TRUE(waitUntil([this] { return desktop.copies == 1; }));
    EXPECT_EQ(desktop.copiedFiles.size(), 2);
    EXPECT_FALSE(desktop.copiedImage.isNull());
}

TEST_F(GridContextMenuTest, a_stored_path_outside_the_library_is_never_opened) {
    Asset escaped = a;
    // The path climbs out of the library's folder. The actions below get only the id, so they meet
    // this stored path and not the one in the fixture's copy.
    escaped.filePath = QStringLiteral("../../outside.png");
    manager->updateAsset(escaped);
    grid->contentView().openWithDefaultApp({a.id});
    grid->contentView().showInFileManager({a.id});
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(desktop.revealed.isEmpty());
}

TEST_F(GridContextMenuTest, delete_permanently_confirms_then_deletes_and_clears_the_selection) {
    grid->setSelection({a.id, b.id});
    // The first round answers no: the prompt is asked once and all three assets must remain.
    prompts.confirms = false;
    grid->contentView().deletePermanently({a.id, b.id});
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked.first(), QStringLiteral("TarvelDeleteAssetsConfirm | Delete 2 assets permanently | "
                                                    "This action cannot be undone. | Delete"));
    EXPECT_EQ(manager->assets.get().size(), 3);
    prompts.confirms = true;
    // Only a is deleted, yet the whole selection is cleared, including b, which is still in the
    // library.
    grid->contentView().deletePermanently({a.id});
    EXPECT_TRUE(prompts.asked.last().contains(QStringLiteral("Delete asset permanently")));
    EXPECT_EQ(manager->assets.get().size(), 2);
    EXPECT_TRUE(grid->selectedAssetIDs().isEmpty());
}

TEST_F(GridContextMenuTest, refresh_ai_tags_without_analysis_asks_for_a_model) {
    grid->contentView().regenerateAITags({a.id});
    EXPECT_EQ(prompts.modelRequired, 1);
}

TEST_F(GridContextMenuTest, open_preview_and_explore_similar_ask_for_the_first_asset) {
    // The spies are set up before the calls, as they record only signals sent after that.
    QSignalSpy previews(grid.get(), &AssetGridView::gridDidRequestPreview);
    QSignalSpy similar(grid.get(), &AssetGridView::gridDidRequestSimilar);
    grid->contentView().openPreview({b.id, a.id});
    grid->contentView().openGraphPreview({c.id});
    // The id comes from the order of the list passed in: b is named first, although a was added
    // first.
    EXPECT_EQ(previews.first().first().value<Uuid>(), b.id);
    EXPECT_EQ(similar.first().first().value<Uuid>(), c.id);
}

// ---- From the keyboard ----

// The grid focused as Tab leaves it, and the first asset selected with an arrow, as the user does.
class GridContextMenuKeys : public GridContextMenuTest {
protected:
    void SetUp() override {
        GridContextMenuTest::SetUp();
        grid->contentView().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&grid->contentView(), Qt::Key_Right);
        // A failed assertion in SetUp keeps the test body from running, so the key tests start
        // with exactly one asset selected.
        ASSERT_EQ(grid->selectedAssetIDs().size(), 1);
    }
};

// F10 alone belongs to the window (a desktop opens the menu bar with it): it opens no context menu, and
// the focused view still gets the key.
TEST_F(GridContextMenuKeys, f10_alone_opens_no_context_menu_and_reaches_the_view) {
    struct KeysSeen final : QObject {
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::KeyPress)
                keys.append(static_cast<QKeyEvent *>(event)->keyCombination());
            // Returning false lets the key go on to the view; the filter only notes it. Qt drops
            // the filter when this object is destroyed at the end of the test.
            return false;
        }
        QList<QKeyCombination> keys;
    } seen;
    grid->contentView().installEventFilter(&seen);
    ContextMenuWatch watch;
    QTest::keyClick(&grid->contentView(), Qt::Key_F10);
    // A menu might be opened by a posted event, so these are delivered before concluding that none
    // came.
    deliverPostedEvents();
    // The message is evaluated only when the check fails, so first() is not called on an empty
    // list.
    EXPECT_TRUE(watch.seen().isEmpty())
        << "a menu opened: " << watch.seen().first().items.join(' ').toStdString();
    EXPECT_EQ(seen.keys, QList<QKeyCombination>{QKeyCombination(Qt::Key_F10)});

    // The counterpart to the check above: it shows that the watch does notice a menu when one
    // opens.
    QTest::keyClick(&grid->contentView(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(watch.seen().size(), 1) << "Shift+F10 opens it";
}

// Here nothing answers the preview and similarity requests, so the menu's first two items are disabled: a
// menu opened by a key highlights the first item that can be chosen.
TEST_F(GridContextMenuKeys, a_menu_whose_first_items_are_disabled_highlights_the_first_enabled_one) {
    ContextMenuWatch watch;
    QTest::keyClick(&grid->contentView(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(watch.seen().size(), 1) << "no menu opened";
    const SeenMenu &menu = watch.seen().first();
    // These titles carry no mark for disabled items, unlike those from titles(). That the first
    // two cannot be chosen shows only in the highlight.
    EXPECT_EQ(menu.items.mid(0, 4),
              (QStringList{"Open Preview", "Explore similar", "-", "Show in File Manager"}));
    // The fourth entry: the two disabled items and the separator are passed over.
    EXPECT_EQ(menu.highlighted, QStringLiteral("Show in File Manager"));
}

} // namespace
} // namespace tarvel::test
