// Renders a grid of generated images in the light and the dark appearance, to look at: the pictures go
// to $TARVEL_SNAPSHOT_DIR when it is set, else to a temporary folder.
#include "browser/grid/assetthumbnailview.h"
#include "design/appearance.h"
#include "gridfixture.h"

#include <QDir>
#include <QPainter>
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

} // namespace
} // namespace tarvel::test
