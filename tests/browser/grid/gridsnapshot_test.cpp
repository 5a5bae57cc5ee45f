// Renders a grid of generated images in the light and the dark appearance and checks the colours that
// carry meaning there; the pictures are saved for a person to look at.
#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/overlayscrollbar.h"
#include "design/appearance.h"
#include "gridfixture.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"

#include <QPainter>
#include <QScrollBar>

#include "design/tokencolors.h"
#include "support/visionqueuetestseam.h"

namespace tarvel::test {
namespace {

// Paints the grid offscreen in light and dark, probes pixels or the fit of labels, and saves the
// pictures. Where images are shown, a test first waits until no visible cell is loading and
// advances a manual animation clock through the fades, so that the picture does not depend on
// timing. Then it switches the shared appearance and paints through drawn() in both modes. That
// appearance is global state, so the mode goes back to system and the application styling is
// turned off after the loop.
class GridSnapshotTest : public GridTest {};

// The grid as it draws over the window's page colour.
QImage drawn(AssetGridView &grid) {
    QImage picture(grid.size(), QImage::Format_ARGB32);
    // QImage starts with undefined pixels, and DrawChildren alone leaves out the window
    // background, so the page colour has to be filled in first.
    picture.fill(colors::pageBackground().resolve());
    QPainter painter(&picture);
    grid.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

TEST_F(GridSnapshotTest, renders_selection_hover_badges_and_placeholders_in_both_appearances) {
    const QList<std::pair<QSize, QColor>> shapes = {
        {{1600, 900}, QColor(56, 110, 180)}, {{900, 1600}, QColor(230, 120, 60)}, {{1000, 1000}, QColor(70, 160, 110)},
        {{3000, 1000}, QColor(140, 90, 200)}, {{1170, 2532}, QColor(220, 200, 80)}, {{400, 6000}, QColor(60, 60, 70)}};
    QList<Asset> added;
    // Three rounds through the six shapes; the lightness factor runs from 100, the plain colour,
    // to 236, so equal shapes still differ in colour.
    for (int i = 0; i < 18; ++i)
        added.append(addAsset(QStringLiteral("Shot %1").arg(i), shapes[i % shapes.size()].first, FileType::image,
                              shapes[i % shapes.size()].second.lighter(100 + 8 * i)));
    Asset clip = addAsset(QStringLiteral("Clip"), {1920, 1080}, FileType::video);
    // clip is a copy, so the duration reaches the manager through updateAsset, before the grid is
    // made.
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
    VisionQueueTestSeam::setRun(manager->visionQueue(), 120, 5);
    // Created before the indicator is shown so that its fade runs on this clock; one step of
    // fadeMs then brings it to the end.
    ManualAnimationClock animations;
    grid->queueIndicator().showProcessing(5, 120);
    animations.advance(std::chrono::milliseconds(AIQueueIndicator::fadeMs));

    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage picture = drawn(*grid);
        // A selected cell is ringed with the accent, separated from its image by a line of the page's colour.
        QList<ColorProbe> probes;
        // The probes are built anew in each pass because resolve() gives the colours of the
        // current mode.
        for (const Asset &selected : {added[1], added[2]}) {
            const AssetThumbnailView *cell = grid->visibleViews().value(selected.id);
            ASSERT_NE(cell, nullptr);
            // Halfway down the left edge, the pixel at x = 0 belongs to the ring and the one at x
            // = 1 to the gap.
            const int middle = cell->height() / 2;
            probes.append({selected.name + QStringLiteral(" ring"), pointIn(*grid, *cell, {0, middle}),
                           colors::actionsPrimaryDefault().resolve()});
            probes.append({selected.name + QStringLiteral(" gap"), pointIn(*grid, *cell, {1, middle}),
                           colors::pageBackground().resolve()});
        }
        EXPECT_TRUE(showsColors(picture, probes)) << (dark ? "in dark" : "in light");
        saveScreenshot(picture, dark ? QStringLiteral("grid-dark") : QStringLiteral("grid-light"));
    }
    Appearance::shared().setMode(AppearanceMode::system);
    Appearance::shared().setStylesApplication(false);
}

// Checks that the grid's texts are whole in the light and the dark appearance, and saves the pictures as
// "<name>-light" and "<name>-dark".
void checkBothAppearances(AssetGridView &grid, const QString &name) {
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Lets events posted by the mode change be handled before the labels are measured and
        // painted.
        QCoreApplication::processEvents();
        EXPECT_TRUE(labelsFit(grid)) << name.toStdString() << (dark ? " in dark" : " in light");
        saveScreenshot(drawn(grid), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
    Appearance::shared().setMode(AppearanceMode::system);
    Appearance::shared().setStylesApplication(false);
}

TEST_F(GridSnapshotTest, renders_the_empty_states_and_the_scroller_in_both_appearances) {
    const QString folder = qEnvironmentVariableIsSet("TARVEL_SNAPSHOT_DIR") ? qEnvironmentVariable("TARVEL_SNAPSHOT_DIR")
                                                                            : root.path();
    const std::unique_ptr<AssetGridView> grid = makeGrid(QSize(720, 520));
    checkBothAppearances(*grid, QStringLiteral("empty-library"));
    // Assigning the sidebar item is followed by an explicit refresh of the empty state, before the
    // pictures are taken.
    grid->currentSidebarItem = SidebarItem::tag(Uuid::create());
    grid->updateEmptyStateContent();
    checkBothAppearances(*grid, QStringLiteral("empty-tag"));
    grid->emptyStateMode = AssetGridView::EmptyStateMode::noMatchingAssets;
    grid->emptyStateActionTitle = QStringLiteral("Clear filters");
    grid->setAssets({});
    checkBothAppearances(*grid, QStringLiteral("empty-filters"));

    // The red channel climbs in steps of 4 from 60 to 216 and stays within 255, so neighbouring
    // assets differ in colour.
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
        // With no cells at all the loop above would pass without a single image loaded, so an
        // empty set does not count as ready.
        return !grid->visibleViews().isEmpty();
    }));
    ManualAnimationClock animations;
    // Takes the scroll bar's fade to its end, so that it is fully opaque in both pictures.
    animations.advance(std::chrono::milliseconds(OverlayScrollBar::fadeMs));
    EXPECT_EQ(grid->overlayScrollBar().opacity(), 1);
    checkBothAppearances(*grid, QStringLiteral("grid-scroller"));
}

} // namespace
} // namespace tarvel::test
