// Renders a grid of generated images in the light and the dark appearance, to look at: the pictures go
// to $TARVEL_SNAPSHOT_DIR when it is set, else to a temporary folder.
#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/overlayscrollbar.h"
#include "design/appearance.h"
#include "gridfixture.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "design/tokencolors.h"

namespace tarvel::test {
namespace {

class GridSnapshotTest : public GridTest {};

TEST_F(GridSnapshotTest, renders_selection_hover_badges_and_placeholders_in_both_appearances) {
    const QList<std::pair<QSize, QColor>> shapes = {
        {{1600, 900}, QColor(56, 110, 180)}, {{900, 1600}, QColor(230, 120, 60)}, {{1000, 1000}, QColor(70, 160, 110)},
        {{3000, 1000}, QColor(140, 90, 200)}, {{1170, 2532}, QColor(220, 200, 80)}, {{400, 6000}, QColor(60, 60, 70)}};
    QList<Asset> added;
    for (int i = 0; i < 18; ++i)
        added.append(addAsset(QStringLiteral("Shot %1").arg(i), shapes[i % shapes.size()].first, FileType::image,
                              shapes[i % shapes.size()].second.lighter(100 + 8 * i)));
    Asset clip = addAsset(QStringLiteral("Clip"), {1920, 1080}, FileType::video);
    clip.duration = 125;
    manager->updateAsset(clip);
    const std::unique_ptr<AssetGridView> grid = makeGrid(QSize(900, 620));
    grid->setSelection({added[1].id, added[2].id});
    ASSERT_TRUE(waitUntil([&] {
        for (AssetThumbnailView *cell : grid->visibleViews()) {
            if (cell->isLoading())
                return false;
        }
        return true;
    }));
    if (AssetThumbnailView *hovered = grid->visibleViews().value(added[4].id))
        hovered->hoverEntered();
    manager->queueTotalAtStart.set(120);
    manager->queueProcessedCount.set(5);
    grid->queueIndicator().showProcessing(5, 120);
    QTest::qWait(AIQueueIndicator::fadeMs + 50);

    const QString folder = qEnvironmentVariableIsSet("TARVEL_SNAPSHOT_DIR") ? qEnvironmentVariable("TARVEL_SNAPSHOT_DIR")
                                                                            : root.path();
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QImage picture(grid->size(), QImage::Format_ARGB32);
        picture.fill(colors::pageBackground().resolve());
        QPainter painter(&picture);
        grid->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        const QString file = QDir(folder).filePath(dark ? QStringLiteral("grid-dark.png") : QStringLiteral("grid-light.png"));
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }
    Appearance::shared().setMode(AppearanceMode::system);
    Appearance::shared().setStylesApplication(false);
}

// Saves the grid as it looks in the light and the dark appearance, as "<name>-light.png" and "<name>-dark.png".
void saveBothAppearances(AssetGridView &grid, const QString &folder, const QString &name) {
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QCoreApplication::processEvents();
        QImage picture(grid.size(), QImage::Format_ARGB32);
        picture.fill(colors::pageBackground().resolve());
        QPainter painter(&picture);
        grid.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        const QString file = QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }
    Appearance::shared().setMode(AppearanceMode::system);
    Appearance::shared().setStylesApplication(false);
}

TEST_F(GridSnapshotTest, renders_the_empty_states_and_the_scroller_in_both_appearances) {
    const QString folder = qEnvironmentVariableIsSet("TARVEL_SNAPSHOT_DIR") ? qEnvironmentVariable("TARVEL_SNAPSHOT_DIR")
                                                                            : root.path();
    const std::unique_ptr<AssetGridView> grid = makeGrid(QSize(720, 520));
    saveBothAppearances(*grid, folder, QStringLiteral("empty-library"));
    grid->currentSidebarItem = SidebarItem::tag(Uuid::create());
    grid->updateEmptyStateContent();
    saveBothAppearances(*grid, folder, QStringLiteral("empty-tag"));
    grid->emptyStateMode = AssetGridView::EmptyStateMode::noMatchingAssets;
    grid->emptyStateActionTitle = QStringLiteral("Clear filters");
    grid->setAssets({});
    saveBothAppearances(*grid, folder, QStringLiteral("empty-filters"));

    for (int i = 0; i < 40; ++i)
        addAsset(QStringLiteral("Shot %1").arg(i), {1600, 1000}, FileType::image, QColor(60 + 4 * i, 120, 180));
    grid->setAssets(liveAssets());
    // The grid's first sizing is a width resize; its session ends after a pause, and only then does
    // scrolling recycle cells.
    clock.advance(std::chrono::milliseconds(AssetGridView::resizeSessionInactivityMs));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 3);
    ASSERT_TRUE(waitUntil([&] {
        for (AssetThumbnailView *cell : grid->visibleViews()) {
            if (cell->isLoading())
                return false;
        }
        return !grid->visibleViews().isEmpty();
    }));
    QTest::qWait(OverlayScrollBar::fadeMs + 50);
    EXPECT_EQ(grid->overlayScrollBar().opacity(), 1);
    saveBothAppearances(*grid, folder, QStringLiteral("grid-scroller"));
}

} // namespace
} // namespace tarvel::test
