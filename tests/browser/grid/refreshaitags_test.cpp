// "Refresh AI Tags" from the grid's menu, with the grid's services as the application makes them.
#include "browser/grid/assetgridcontentview.h"
#include "gridfixture.h"
#include "library/librarymanager.h"
#include "library/librarymanagerfixture.h"

#include <QMenu>

namespace tarvel::test {
namespace {

// A library whose analysis services have a vision model selected, as with the server running.
class RefreshAITagsTest : public GridTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, recording.services()));
        loader = std::make_unique<ThumbnailLoader>(cache);
        asset = addAsset(QStringLiteral("A"), {800, 600});
        grid = std::make_unique<AssetGridView>(AssetGridServices::application(*manager, prompts, &undoStack, sounds));
        grid->resize(432, 600);
        grid->show();
        // Handed over after the asset was added, so the grid's list includes it.
        grid->setAssets(liveAssets());
    }
    void TearDown() override {
        // The grid goes before the manager it was built on. The test leaves its asset queued, so
        // the queue is stopped before the base class tears down the rest.
        grid.reset();
        manager->stopVisionQueue(false);
        GridTest::TearDown();
    }

    // Matches the exact title among the menu's own actions, without looking into submenus; null
    // when there is none.
    QAction *menuItem(QMenu &menu, const QString &title) const {
        for (QAction *action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    EventLog log;
    // Built from `log`, so it must be declared after it.
    RecordingServices recording{log, clock};
    Asset asset;
    std::unique_ptr<AssetGridView> grid;
};

TEST_F(RefreshAITagsTest, refresh_ai_tags_queues_the_asset_when_a_model_is_there) {
    const std::unique_ptr<QMenu> menu = grid->contentView().makeContextMenu({asset.id}, true);
    QAction *refresh = menuItem(*menu, QStringLiteral("Refresh AI Tags"));
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();

    const VisionQueue &queue = manager->visionQueue();
    // The queue may already have taken the asset from the waiting list by the time this polls, so
    // being the current one counts as queued too.
    EXPECT_TRUE(waitUntil([&] {
        return queue.processingQueue().get().contains(asset.id) ||
               queue.currentlyProcessingAssetID().get() == std::optional<Uuid>(asset.id);
    }));
    // The prompt for a missing model must stay silent, since the library has one selected.
    EXPECT_EQ(prompts.modelRequired, 0);
}

} // namespace
} // namespace tarvel::test
