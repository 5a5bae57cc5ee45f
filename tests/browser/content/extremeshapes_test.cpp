// Files that claim an extreme width or height, imported as the user imports them: each keeps a cell the
// user can see and click in the window at its smallest, beside ordinary neighbours.
#include "importedfileswindowfixture.h"
#include "browser/grid/assetthumbnailview.h"
#include "shell/mainwindow.h"
#include "support/pictureprobe.h"

namespace tarvel::test {
namespace {

// The least a cell keeps on either side, in the window's points.
constexpr double visibleSide = 4;

QByteArray drawingOf(qint64 width, qint64 height) {
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='100%' height='100%' fill='#3060c0'/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

class ExtremeShapesTest : public ImportedFilesWindowTest {};

TEST_F(ExtremeShapesTest, a_file_claiming_an_extreme_width_or_height_keeps_a_visible_cell) {
    const QByteArray square = encoded(flatImage({400, 400}, QColor(200, 90, 60)), "png");
    ASSERT_NO_FATAL_FAILURE(
        import({{"before.png", square},
                {"ribbon.svg", drawingOf(1'000'000'000, 1)},
                {"line.png", encoded(flatImage({1'000'000, 1}, QColor(60, 160, 90)), "png")},
                {"thread.svg", drawingOf(1, 1'000'000'000)},
                {"after.png", square}}));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    window->resize(MainWindow::minimumContentSize);
    ASSERT_TRUE(waitUntil([this] {
        clock.advance(std::chrono::milliseconds(100));
        // The grid moves its cells to the new width in an animation of its own.
        return window->size() == MainWindow::minimumContentSize && !grid().isAnimatingLayout();
    }));
    ASSERT_NO_FATAL_FAILURE(reload());

    ASSERT_EQ(grid().layout().itemCount(), 5);
    for (const Asset &asset : manager->assets.get()) {
        SCOPED_TRACE(asset.name.toStdString() + " of " + std::to_string(asset.width) + " x " +
                     std::to_string(asset.height));
        const std::optional<QRectF> frame = grid().layout().itemFrame(asset.id);
        ASSERT_TRUE(frame.has_value());
        EXPECT_GE(frame->width(), visibleSide);
        EXPECT_GE(frame->height(), visibleSide);
        EXPECT_LE(frame->right(), grid().viewport()->width());
        const AssetThumbnailView *cell = grid().visibleViews().value(asset.id);
        ASSERT_NE(cell, nullptr) << "no cell on screen";
        EXPECT_GE(cell->height(), visibleSide);
        EXPECT_GE(cell->width(), visibleSide);
    }
    saveScreenshot(window->grab().toImage(), QStringLiteral("grid-extreme-shapes"));
}

} // namespace
} // namespace tarvel::test
