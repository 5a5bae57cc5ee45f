// A drawing has no pixels of its own: imported as the user imports it, a 16-pixel symbolic icon is drawn
// for the pixels its grid cell and the inspector's preview show, not enlarged from its thumbnail file.
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "importedfileswindowfixture.h"
#include "shell/mainwindow.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QTest>

namespace tarvel::test {
namespace {

// An icon as a desktop's icon theme ships it: 16 by 16, a dark stroke on nothing.
const QByteArray symbolicIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<path d='M2 2 L14 2 L14 14 L2 14 Z M5 5 L5 11 L11 11 L11 5 Z' "
    "fill='#2e3436' fill-rule='evenodd'/></svg>";

int longerSide(QSize size) {
    return std::max(size.width(), size.height());
}

using DrawingsAtSizeTest = ImportedFilesInspectorTest;

TEST_F(DrawingsAtSizeTest, a_small_drawing_is_drawn_for_its_grid_cell_and_the_inspectors_preview) {
    ASSERT_NO_FATAL_FAILURE(import({{"go-home-symbolic.svg", symbolicIcon}}));
    const Asset icon = manager->assets.get().first();
    ASSERT_EQ(QSize(icon.width, icon.height), QSize(16, 16));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QApplication::setActiveWindow(window.get());
    window->resize(MainWindow::minimumContentSize);
    ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
    ASSERT_NO_FATAL_FAILURE(reload());

    AssetThumbnailView *cell = grid().visibleViews().value(icon.id);
    ASSERT_NE(cell, nullptr);
    const int cellPixels = int(longerSide(cell->size()) * cell->devicePixelRatioF());
    ASSERT_GT(cellPixels, 64);
    EXPECT_TRUE(waitUntil([&] { return longerSide(cell->image().size()) >= cellPixels; }))
        << "the cell shows " << longerSide(cell->image().size()) << " pixels of its " << cellPixels;

    // Below the analysis queue's pill, which floats over the top of the grid while the import's analysis waits.
    click(*cell, QPoint(cell->width() / 2, cell->height() - 8));
    ASSERT_TRUE(waitUntil(
        [this, &icon] { return inspector->currentAsset() && inspector->currentAsset()->id == icon.id; }));
    const InspectorPreviewView &preview = inspector->previewView();
    const int boxPixels = int(longerSide(preview.size()) * preview.devicePixelRatioF());
    EXPECT_TRUE(waitUntil([&] { return longerSide(preview.thumbnail().size()) >= boxPixels; }))
        << "the preview shows " << longerSide(preview.thumbnail().size()) << " pixels of its " << boxPixels;
    saveScreenshot(window->grab().toImage(), QStringLiteral("drawing-at-size"));
}

} // namespace
} // namespace tarvel::test
