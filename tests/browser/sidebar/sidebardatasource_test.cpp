// The data source: selection, context menus per row kind, and drops per target with undo.

#include "sidebarfixture.h"

#include "browser/grid/assetidsmime.h"
#include "browser/sidebar/sidebardatasource.h"
#include "library/assetimportworker.h"
#include "settings/appstate.h"
#include "support/newfiletestseam.h"
#include "support/waituntil.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMimeData>

namespace tarvel::test {
namespace {

using Kind = SidebarItem::Kind;
using Operation = SidebarDataSource::DropOperation;

// Records what the data source reports to the view controller.
class RecordingSelection final : public SidebarSelectionDelegate {
public:
    void sidebarDidSelectItem(const SidebarItem &item) override { selected.append(item); }
    void sidebarDidRequestNewFolder() override { requests.append(QStringLiteral("new folder")); }
    void sidebarDidRequestRenameFolder(const Uuid &id) override { requests.append("rename " + id.toString()); }
    void sidebarDidRequestDeleteFolder(const Uuid &id) override { requests.append("delete " + id.toString()); }
    void sidebarDidRequestEmptyTrash() override { requests.append(QStringLiteral("empty trash")); }

    // One entry per report, so the size tells how often the delegate was informed, not only of
    // which item.
    QList<SidebarItem> selected;
    // Folder and trash requests share one list as text lines, so a single comparison checks the
    // kind of request, the id it carries and the order in which the requests came.
    QStringList requests;
};

// Gives each test a data source over the fixture's library, with its reports going to `delegate`.
// The tree is not loaded in SetUp: a test first adds the folders and assets it wants and then
// calls reloadTree, so that the row numbers it looks up include its folders.
class SidebarDataSourceTest : public SidebarTest {
protected:
    void SetUp() override {
        SidebarTest::SetUp();
        dataSource = std::make_unique<SidebarDataSource>(services());
        dataSource->setDelegate(&delegate);
    }
    void TearDown() override {
        // The data source was built from references to the manager, the settings and other fixture
        // members, so it goes before the base TearDown closes the library.
        dataSource.reset();
        SidebarTest::TearDown();
    }

    // An item without a row becomes -1, which matches no real row, so a forgotten folder shows up
    // as a failed expectation instead of a crash on an empty optional.
    int row(const SidebarItem &item) const { return dataSource->rowForItem(item).value_or(-1); }
    // Packs the ids under the program's own asset format and nothing else. The caller owns the
    // result; where a test passes `assetDrag(...).get()` directly, the temporary lives until the
    // whole call has returned.
    static std::unique_ptr<QMimeData> assetDrag(const QList<Uuid> &ids) {
        auto data = std::make_unique<QMimeData>();
        data->setData(AssetIDsMime::format, AssetIDsMime::encode(ids));
        return data;
    }
    // Flattens a menu to its texts, with a dash for each separator, so that order and grouping are
    // compared in one go. A null menu gives an empty list, so a missing menu fails the comparison
    // instead of crashing.
    static QStringList menuTitles(QMenu *menu) {
        QStringList titles;
        if (!menu)
            return titles;
        for (QAction *action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return titles;
    }

    RecordingSelection delegate;
    std::unique_ptr<SidebarDataSource> dataSource;
};

// Without folders the tree has rows 0 to 8, and only 2 to 6 are items. The loop tries the library
// switcher, the spacer, the divider, the section header and a row past the end. Calling selectRow
// on them directly shows that it refuses by itself, even when shouldSelectRow was not asked first.
TEST_F(SidebarDataSourceTest, selecting_an_item_row_informs_the_delegate_once_and_other_rows_change_nothing) {
    dataSource->reloadTree();
    dataSource->selectRow(row(SidebarItem::of(Kind::trash)));
    EXPECT_EQ(dataSource->currentSelection(), SidebarItem::of(Kind::trash));
    ASSERT_EQ(delegate.selected.size(), 1);

    for (int other : {0, 1, 7, 8, 99}) {
        EXPECT_FALSE(dataSource->shouldSelectRow(other)) << other;
        dataSource->selectRow(other);
    }
    EXPECT_EQ(delegate.selected.size(), 1);
    EXPECT_EQ(dataSource->currentSelection(), SidebarItem::of(Kind::trash));
}

TEST_F(SidebarDataSourceTest, menus_per_row_kind) {
    // Qt reads an ampersand in an action's text as a mnemonic mark. The expected titles are the
    // bare verbs, so the folder's name must not find its way into them.
    const Uuid folder = addFolder(QStringLiteral("A & B"));
    dataSource->reloadTree();
    EXPECT_EQ(menuTitles(dataSource->contextMenuForRow(row(SidebarItem::folder(folder))).get()),
              QStringList({"Rename", "—", "Delete"}));
    EXPECT_EQ(menuTitles(dataSource->contextMenuForRow(row(SidebarItem::of(Kind::trash))).get()),
              QStringList({"Empty Trash"}));
    // Rows 2 to 5 are the collections above the trash, the others the switcher, spacer, divider
    // and section header. Row 6 is left out because the trash has a menu, and the folder sits at
    // row 9.
    for (int noMenu : {0, 1, 2, 3, 4, 5, 7, 8})
        EXPECT_FALSE(dataSource->contextMenuForRow(noMenu)) << noMenu;

    // Each entry acts on its own folder, whatever is selected.
    dataSource->selectRow(row(SidebarItem::of(Kind::favorites)));
    // The menu is kept in a variable because its actions are used twice. Index 1 is the separator,
    // so Rename is at 0 and Delete at 2.
    auto menu = dataSource->contextMenuForRow(row(SidebarItem::folder(folder)));
    menu->actions().at(0)->trigger();
    menu->actions().at(2)->trigger();
    dataSource->contextMenuForRow(row(SidebarItem::of(Kind::trash)))->actions().at(0)->trigger();
    EXPECT_EQ(delegate.requests,
              QStringList({"rename " + folder.toString(), "delete " + folder.toString(), "empty trash"}));
}

// The cases run in order on the same library, and later ones depend on earlier ones: the third
// files `plain` in the folder, which is why the identical fourth is refused. Reordering them
// changes the expected results.
TEST_F(SidebarDataSourceTest, asset_drops_per_target) {
    const Uuid folder = addFolder(QStringLiteral("Logos"));
    const Tag tag = manager->createTag(QStringLiteral("blue"), TagColor::blue);
    const Asset plain = addAsset(QStringLiteral("plain"));
    const Asset tagged = addAsset(QStringLiteral("tagged"));
    manager->addTagToAssets({tagged.id}, tag.id);
    dataSource->reloadTree();

    struct Case {
        SidebarItem target;
        QList<Uuid> ids;
        bool accepted;
    };
    // A drop is accepted when at least one asset changes. In the last case `plain` has no tags to
    // lose, but `tagged` does, so the pair is taken although `plain` alone was refused just
    // before.
    const QList<Case> cases = {
        {SidebarItem::all(), {plain.id}, false},
        {SidebarItem::of(Kind::recent), {plain.id}, false},
        {SidebarItem::folder(folder), {plain.id}, true},
        {SidebarItem::folder(folder), {plain.id}, false}, // already all in it
        {SidebarItem::of(Kind::favorites), {plain.id}, true},
        {SidebarItem::of(Kind::favorites), {plain.id}, false}, // already a favourite
        {SidebarItem::of(Kind::untagged), {plain.id}, false},  // has no tags
        {SidebarItem::of(Kind::untagged), {plain.id, tagged.id}, true},
    };
    for (const Case &c : cases) {
        const auto data = assetDrag(c.ids);
        // Validation answers move even for targets that will refuse, such as All. Whether the drop
        // changes anything is decided in acceptDrop.
        EXPECT_EQ(dataSource->validateDrop(row(c.target), data.get(), true), Operation::move);
        EXPECT_TRUE(dataSource->isDraggingOverSidebar());
        // The counter runs on through all the cases, so each one is judged by the difference: one
        // error sound for a refusal, none for an accepted drop.
        const int rejectsBefore = errorSounds;
        EXPECT_EQ(dataSource->acceptDrop(row(c.target), data.get(), true), c.accepted)
            << dataSource->title(c.target).toStdString();
        EXPECT_EQ(errorSounds - rejectsBefore, c.accepted ? 0 : 1);
        // acceptDrop ends the drag state and clears the highlight itself, after a refusal too;
        // dragDidEnd is not called here.
        EXPECT_FALSE(dataSource->isDraggingOverSidebar());
        EXPECT_FALSE(dataSource->dropHighlightRow());
    }
    EXPECT_TRUE(asset(plain.id).folderIDs.contains(folder));
    EXPECT_TRUE(asset(plain.id).isFavorite);
    // Dropping on Untagged takes the tags off the assets.
    EXPECT_TRUE(asset(tagged.id).tagIDs.isEmpty());
    // Three of the eight cases are accepted, and each plays one sound; the five refusals add none
    // here.
    EXPECT_EQ(sounds.played.size(), 3);
}

TEST_F(SidebarDataSourceTest, dropping_onto_another_folder_while_a_folder_is_shown_moves_the_assets) {
    const Uuid shown = addFolder(QStringLiteral("Shown"));
    const Uuid other = addFolder(QStringLiteral("Other"));
    const Asset filed = addAsset(QStringLiteral("filed"));
    manager->addAssetsToFolder({filed.id}, shown);
    dataSource->reloadTree();
    // The selected folder is the one the assets are taken out of, so the selection has to be made
    // before the drop.
    dataSource->selectRow(row(SidebarItem::folder(shown)));

    EXPECT_FALSE(dataSource->acceptDrop(row(SidebarItem::folder(shown)), assetDrag({filed.id}).get(), true));
    EXPECT_TRUE(dataSource->acceptDrop(row(SidebarItem::folder(other)), assetDrag({filed.id}).get(), true));
    // Comparing the whole list, and not just asking whether it contains `other`, proves that the
    // asset also left `shown`.
    EXPECT_EQ(asset(filed.id).folderIDs, QList<Uuid>({other}));
}

TEST_F(SidebarDataSourceTest, trash_drops_undo_only_the_assets_whose_state_changed) {
    const Asset live = addAsset(QStringLiteral("live"));
    const Asset trashed = addAsset(QStringLiteral("trashed"));
    manager->moveAssetsToTrash({trashed.id});
    dataSource->reloadTree();

    // The drop mixes one live and one trashed asset. Only the live one changes, which is enough
    // for the drop to be accepted, and undo must then leave the other alone.
    EXPECT_TRUE(dataSource->acceptDrop(row(SidebarItem::of(Kind::trash)), assetDrag({live.id, trashed.id}).get(), true));
    EXPECT_TRUE(asset(live.id).isInTrash);
    EXPECT_EQ(undoStack.undoText(), QStringLiteral("Move to Trash"));
    undoStack.undo();
    EXPECT_FALSE(asset(live.id).isInTrash);
    EXPECT_TRUE(asset(trashed.id).isInTrash); // it was in the trash before the drop
    EXPECT_EQ(undoStack.redoText(), QStringLiteral("Move to Trash"));
    undoStack.redo();
    EXPECT_TRUE(asset(live.id).isInTrash);
}

TEST_F(SidebarDataSourceTest, trashed_assets_dropped_on_a_folder_are_restored_with_undo_and_filed) {
    const Uuid folder = addFolder(QStringLiteral("Back"));
    const Asset trashed = addAsset(QStringLiteral("trashed"));
    manager->moveAssetsToTrash({trashed.id});
    dataSource->reloadTree();

    // An asset already in the trash has nothing to change there, so this drop is refused and
    // leaves the asset trashed for the next line.
    EXPECT_FALSE(dataSource->acceptDrop(row(SidebarItem::of(Kind::trash)), assetDrag({trashed.id}).get(), true));
    EXPECT_TRUE(dataSource->acceptDrop(row(SidebarItem::folder(folder)), assetDrag({trashed.id}).get(), true));
    EXPECT_FALSE(asset(trashed.id).isInTrash);
    EXPECT_TRUE(asset(trashed.id).folderIDs.contains(folder));
    // The restore is the step on top of the undo stack, so a single undo sends the asset back to
    // the trash.
    EXPECT_EQ(undoStack.undoText(), QStringLiteral("Restore From Trash"));
    undoStack.undo();
    EXPECT_TRUE(asset(trashed.id).isInTrash);
}

TEST_F(SidebarDataSourceTest, asset_ids_from_another_program_or_that_do_not_decode_are_refused_not_imported) {
    const Asset live = addAsset(QStringLiteral("live"));
    dataSource->reloadTree();
    const int trash = row(SidebarItem::of(Kind::trash));
    const int all = row(SidebarItem::all());

    // The ids are valid here; it is the last argument, false for a drag from outside the program,
    // that gets them refused.
    const auto foreign = assetDrag({live.id});
    // With a file URL alongside, the data could also pass for a file drop. The refusal on All
    // shows that the presence of the asset format rules out falling back to an import.
    foreign->setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("x.png")))});
    EXPECT_EQ(dataSource->validateDrop(trash, foreign.get(), false), Operation::none);
    EXPECT_FALSE(dataSource->acceptDrop(trash, foreign.get(), false));
    EXPECT_EQ(dataSource->validateDrop(all, foreign.get(), false), Operation::none);
    EXPECT_FALSE(dataSource->acceptDrop(all, foreign.get(), false));
    EXPECT_FALSE(asset(live.id).isInTrash);

    QMimeData garbled;
    // Well-formed JSON whose only entry is no id. The drag counts as the program's own this time,
    // so the refusal comes from the decoding alone.
    garbled.setData(AssetIDsMime::format, "[\"not an id\"]");
    garbled.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("x.png")))});
    EXPECT_EQ(dataSource->validateDrop(all, &garbled, true), Operation::none);
    EXPECT_FALSE(dataSource->acceptDrop(all, &garbled, true));
    EXPECT_TRUE(sounds.played.isEmpty());
    // Still just `live`: neither drag brought in its URL as a new asset.
    EXPECT_EQ(manager->assets.get().size(), 1);
}

TEST_F(SidebarDataSourceTest, files_are_refused_by_the_trash_and_taken_as_copies_elsewhere) {
    const Uuid folder = addFolder(QStringLiteral("Imports"));
    dataSource->reloadTree();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("missing.png")))});
    EXPECT_EQ(dataSource->validateDrop(row(SidebarItem::of(Kind::trash)), &files, false), Operation::none);
    // A refused target does not start the drag state, so the sidebar does not react as if a drop
    // were possible.
    EXPECT_FALSE(dataSource->isDraggingOverSidebar());
    EXPECT_EQ(dataSource->validateDrop(row(SidebarItem::folder(folder)), &files, false), Operation::copy);
    EXPECT_EQ(dataSource->dropHighlightRow(), row(SidebarItem::folder(folder)));
    // While a drag is over an accepting row the selection stays put.
    EXPECT_FALSE(dataSource->shouldSelectRow(row(SidebarItem::of(Kind::favorites))));
    dataSource->dragDidEnd();
    EXPECT_FALSE(dataSource->dropHighlightRow());
    EXPECT_TRUE(dataSource->shouldSelectRow(row(SidebarItem::of(Kind::favorites))));

    // Between rows, below the rows and over a header nothing is accepted.
    EXPECT_EQ(dataSource->validateDrop(8, &files, false), Operation::none);
    EXPECT_EQ(dataSource->validateDrop(99, &files, false), Operation::none);
    // The file was never created, yet the drop is accepted and its sound played: the result says
    // that the files were taken on, not that the import succeeded.
    EXPECT_TRUE(dataSource->acceptDrop(row(SidebarItem::folder(folder)), &files, false));
    EXPECT_EQ(sounds.played, QList<SoundEvent>({SoundEvent::dragDrop}));
    settle();
}

// Files dropped on a folder that the library could not take are named in the window, with the system's
// reason.
TEST_F(SidebarDataSourceTest, files_dropped_that_could_not_be_imported_are_told_with_their_reason) {
    // The manager is handed plain pointers to these two locals, so they must outlive the import,
    // which is why the test waits for the error before it lets go of them.
    AssetImportWorker worker{*settings, clock};
    AppState state;
    manager->setImportServices({&worker, &state, &sounds});
    const Uuid folder = addFolder(QStringLiteral("Imports"));
    dataSource->reloadTree();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString picture = root.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(image.save(picture));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(picture)});
    // Set up only after the picture has been saved, so the source file exists and the failure
    // belongs to the copy into the library. It stays in force until the test ends.
    const NewFileTestSeam fullDisk;

    EXPECT_TRUE(dataSource->acceptDrop(row(SidebarItem::folder(folder)), &files, false));

    // The drop returns before the copy has failed, so the message has to be waited for. ASSERT
    // stops the test if none arrives.
    ASSERT_TRUE(waitUntil([this] { return !prompts.errors.isEmpty(); }));
    EXPECT_EQ(prompts.errors, QStringList(QStringLiteral("TarvelImportError | A file could not be imported | "
                                                         "shot.png: Could not copy the file: No space left on device")));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    settle();
    manager->setImportServices({}); // the worker goes with this test
}

} // namespace
} // namespace tarvel::test
