// A drawing has no pixels of its own: imported as the user imports it, a 16-pixel symbolic icon is drawn once,
// by its import; its grid cell shows that thumbnail at the icon's own size rather than enlarged to blocks, its
// text is read from it, and the inspector's preview draws it for the pixels its box shows.
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "importedfileswindowfixture.h"
#include "services/aiprocessingservice.h"
#include "shell/mainwindow.h"
#include "support/drawingprocesstestseam.h"
#include "support/pictureprobe.h"
#include "support/standindrawingprocesses.h"

#include <QApplication>
#include <QTest>

#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// An icon as a desktop's icon theme ships it: 16 by 16, a dark stroke on nothing.
const QByteArray symbolicIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<path d='M2 2 L14 2 L14 14 L2 14 Z M5 5 L5 11 L11 11 L11 5 Z' "
    "fill='#2e3436' fill-rule='evenodd'/></svg>";

int longerSide(QSize size) {
    return std::max(size.width(), size.height());
}

// The longer side, in the widget's own units, of what is drawn dark in `widget`.
double darkExtent(QWidget &widget) {
    const QImage picture = widget.grab().toImage();
    QRect dark;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 100)
                dark |= QRect(x, y, 1, 1);
    return longerSide(dark.size()) / picture.devicePixelRatioF();
}

// Labels nothing: the analysis under test is the text recognition's.
class NoLabels final : public ImageClassifier {
public:
    QList<Observation> classify(const QImage &) override { return {}; }
};

// The window with the application's analysis of labels and text, as the application wires it.
class DrawingsAtSizeTest : public ImportedFilesInspectorTest {
protected:
    DrawingsAtSizeTest() { libraryServices.labelAnalysis = &analysis; }

    // The window at its smallest, showing the library's assets.
    void showAtMinimum() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QApplication::setActiveWindow(window.get());
        window->resize(MainWindow::minimumContentSize);
        ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
        ASSERT_NO_FATAL_FAILURE(reload());
    }

    AIProcessingService analysis{std::make_unique<NoLabels>()};
};

TEST_F(DrawingsAtSizeTest, an_imported_icon_is_drawn_once_for_its_thumbnail_its_cell_and_its_text) {
    const QString counting = countingDrawingProcess(root.path());
    ASSERT_FALSE(counting.isEmpty());
    const DrawingProcessTestSeam seam(counting);
    ASSERT_NO_FATAL_FAILURE(import({{"go-home-symbolic.svg", symbolicIcon}}));
    const Asset icon = manager->assets.get().first();
    ASSERT_EQ(QSize(icon.width, icon.height), QSize(16, 16));
    EXPECT_TRUE(test::waitUntil([&] { return asset(icon.id).aiProcessedAt.has_value(); }, 60s))
        << "its labels and text were never read";
    ASSERT_NO_FATAL_FAILURE(showAtMinimum());

    AssetThumbnailView *cell = grid().visibleViews().value(icon.id);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(waitUntil([cell] { return !cell->isLoading() && !cell->image().isNull(); }));
    EXPECT_EQ(drawingRuns(counting), 1);
    EXPECT_EQ(cell->image().size(), QSize(16, 16)) << "the thumbnail its import drew";
    EXPECT_LE(darkExtent(*cell), 16) << "shown at its own size, not enlarged to blocks";
    saveScreenshot(window->grab().toImage(), QStringLiteral("drawing-at-its-size"));
}

TEST_F(DrawingsAtSizeTest, a_small_drawing_is_drawn_for_the_inspectors_preview) {
    ASSERT_NO_FATAL_FAILURE(import({{"go-home-symbolic.svg", symbolicIcon}}));
    const Asset icon = manager->assets.get().first();
    ASSERT_NO_FATAL_FAILURE(showAtMinimum());
    AssetThumbnailView *cell = grid().visibleViews().value(icon.id);
    ASSERT_NE(cell, nullptr);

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
