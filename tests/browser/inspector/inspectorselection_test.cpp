/*
 * Checks which asset the inspector shows as the selection and the library change. Selections reach
 * it either from a grid, through followGridSelection, or as a list of ids given straight to
 * updateSelection. Tests that change the library go through the manager, then call
 * notifyAssetsDidChange and announceAssetChanges, and only then look at the inspector. The closing
 * test instead posts the library's change notification by hand.
 */
#include "inspectorfixture.h"

#include "browser/inspector/inspectorheaderview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/navigationbadgeview.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"

#include <QLabel>
#include <QScrollArea>

namespace tarvel::test {
namespace {

using InspectorSelection = InspectorTest;

// Collects the text of the labels at any depth below the empty state view. Comparing the whole
// list therefore also fails when a label is added, lost or moved, not just when its wording
// changes.
QStringList emptyStateTexts(const InspectorViewController &inspector) {
    QStringList texts;
    for (const QLabel *label : inspector.emptyStateView().findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

TEST_F(InspectorSelection, starts_empty_and_shows_no_selection_when_the_grid_selects_nothing) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto grid = makeGrid();
    auto inspector = makeInspector();
    inspector->followGridSelection(*grid);
    EXPECT_TRUE(inspector->isShowingEmptyState());

    // Selecting and then clearing makes the second check depend on a selection change; the state
    // the inspector starts in would pass without one.
    grid->setSelection({asset.id});
    grid->setSelection({});

    EXPECT_TRUE(inspector->isShowingEmptyState());
    EXPECT_TRUE(inspector->emptyStateView().isVisible());
    EXPECT_FALSE(inspector->scrollView().isVisible());
    EXPECT_EQ(emptyStateTexts(*inspector),
              (QStringList{QStringLiteral("No Selection"), QStringLiteral("Select an asset to view details")}));
}

// An inspector made after the grid took its selection (it is made when first needed) shows it at once.
TEST_F(InspectorSelection, following_a_grid_that_already_has_a_selection_shows_it_at_once) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto grid = makeGrid();
    grid->setSelection({asset.id});
    auto inspector = makeInspector();
    // The grid's selection does not change after this call, so the asset can only appear if
    // following reads the current selection as well as later changes.
    inspector->followGridSelection(*grid);
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, asset.id);
    EXPECT_FALSE(inspector->isShowingEmptyState());
}

TEST_F(InspectorSelection, several_selected_assets_show_the_first_in_grid_order_with_a_one_of_n_badge) {
    const Asset first = addAsset(QStringLiteral("First"), QSize(800, 600));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(600, 800));
    const Asset third = addAsset(QStringLiteral("Third"), QSize(500, 500));
    auto grid = makeGrid();
    auto inspector = makeInspector();
    inspector->followGridSelection(*grid);

    // The ids are given in a different order from the one the assets were added in, so showing the
    // first id passed is not the same as showing the first in the grid.
    grid->setSelection({third.id, first.id, second.id});

    // Asking the grid for its display order keeps the test independent of how the grid sorts.
    const Uuid expected = grid->selectionInDisplayOrder().first();
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, expected);
    EXPECT_EQ(inspector->totalSelected(), 3);
    EXPECT_EQ(inspector->headerView().titleText(), asset(expected).name);
    ASSERT_NE(inspector->previewView().navigationBadge(), nullptr);
    EXPECT_EQ(inspector->previewView().navigationBadge()->text(), QStringLiteral("1/3"));
    EXPECT_TRUE(inspector->previewView().navigationBadge()->isVisible());

    grid->setSelection({second.id});
    EXPECT_EQ(inspector->currentAsset()->id, second.id);
    // Made once, then only hidden.
    ASSERT_NE(inspector->previewView().navigationBadge(), nullptr);
    EXPECT_FALSE(inspector->previewView().navigationBadge()->isVisible());
}

TEST_F(InspectorSelection, a_first_id_without_an_asset_shows_the_empty_state_even_when_others_exist) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();

    // The fresh id matches no asset. The inspector does not skip ahead to the one that exists, and
    // the total still counts both ids.
    inspector->updateSelection({Uuid::create(), asset.id});

    EXPECT_TRUE(inspector->isShowingEmptyState());
    EXPECT_EQ(inspector->totalSelected(), 2);
}

// Unlike an id that never had an asset, one whose asset is deleted gives way to the next id in the
// selection. With first and second selected, deleting first shows second, and deleting second
// leaves nothing to show.
TEST_F(InspectorSelection, an_asset_leaving_the_library_moves_on_to_the_next_selected_asset_then_to_none) {
    const Asset first = addAsset(QStringLiteral("First"), QSize(800, 600));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({first.id, second.id});

    manager->deleteAssetPermanently(first.id);
    manager->notifyAssetsDidChange(false);
    // The inspector is checked only after the announcement; the deletion alone is not expected to
    // reach it.
    announceAssetChanges();
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, second.id);

    manager->deleteAssetPermanently(second.id);
    manager->notifyAssetsDidChange(false);
    announceAssetChanges();
    EXPECT_TRUE(inspector->isShowingEmptyState());
}

TEST_F(InspectorSelection, an_edit_made_elsewhere_reaches_the_shown_asset_after_the_announcement) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});

    // As the grid does: the edit, then the announcement.
    manager->toggleFavorite(shown.id);
    manager->notifyAssetsDidChange(false);
    announceAssetChanges();

    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_TRUE(inspector->currentAsset()->isFavorite);
    // The button is checked as well as the asset, because a refresh could replace the stored asset
    // and leave the actions bar showing the old state.
    EXPECT_TRUE(inspector->actionsBar().favoriteButton().isActive());
}

TEST_F(InspectorSelection, a_closed_library_empties_the_pane_and_later_changes_show_nothing) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});

    closeLibrary();
    // Runs the event loop so that whatever closing the library queued is delivered before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(inspector->isShowingEmptyState());
    EXPECT_TRUE(inspector->selectedAssetIDs().isEmpty());

    // Posted by hand, as the library is already closed. An inspector still holding the old
    // selection could bring the asset back here.
    NotificationCenter::defaultCenter().post(LibraryNotification::libraryAssetsDidChange);
    EXPECT_TRUE(inspector->isShowingEmptyState());
}

} // namespace
} // namespace tarvel::test
