// The preview of a photo while the grid's cells draw heavy drawings: the window never waits behind them.
#include "browser/preview/inlinepreviewfixture.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "media/thumbnailfiles.h"
#include "support/busyglobalpool.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/standindrawingprocesses.h"
#include "support/waituntil.h"

#include <QElapsedTimer>
#include <QFile>

#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class PreviewUnderDrawingsTest : public InlinePreviewTest {
protected:
    void TearDown() override {
        DrawingProcessTestSeam::endRunningDrawings();
        InlinePreviewTest::TearDown();
    }
};

// Qt 6.4 scales a large image smoothly (the preview's photo, as it is decoded and painted) in pieces on its
// global pool and waits for them: grid drawings on that pool held the preview's photo for 11-30 s.
TEST_F(PreviewUnderDrawingsTest, a_photo_opens_in_the_preview_at_once_while_the_grids_drawings_take_all_their_time) {
    // Drawings that each take all the time their limit gives them.
    const QString unending = unendingDrawingProcess(root.path());
    ASSERT_FALSE(unending.isEmpty());
    const DrawingProcessTestSeam seam(unending, {DrawingProcess::limits.processorTime, 10s});
    // Drawings imported without a thumbnail (too costly at their import), filling the grid's view.
    for (int index = 0; index < 20; ++index) {
        const Asset drawing = addDrawing(QStringLiteral("Illustration %1").arg(index),
                                         "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'/>");
        QFile::remove(ThumbnailFiles::smallFilePath(manager->thumbnailsDirectory()->toLocalFile(), drawing.id));
    }
    // A camera's photo of 12 megapixels.
    Asset photo = addAsset(QStringLiteral("Photo"), QSize(800, 600));
    QImage pixels(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            row[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    photo.filePath = QStringLiteral("2024/01/Photo.jpg");
    ASSERT_TRUE(pixels.save(manager->assetFileURL(photo)->toLocalFile(), "JPEG", 90));
    photo.width = pixels.width();
    photo.height = pixels.height();
    manager->updateAsset(photo);
    // The global pool of a machine of two cores, one of its threads taken by other work.
    const BusyGlobalPool twoCores(1);
    ASSERT_NO_FATAL_FAILURE(showController());
    ASSERT_TRUE(waitUntil([] { return !childProcessesRunning(unendingDrawingName).isEmpty(); }));

    QElapsedTimer opening;
    opening.start();
    controller->enterPreviewMode(photo.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(waitUntil([&view] {
        return view.currentPicture().quality != PreviewPicture::Quality::thumbnail && !view.imageLoader().isDecoding();
    }));
    (void)view.imageView().grab();
    const auto opened = std::chrono::milliseconds(opening.elapsed());

    // Well under a second on a loaded machine alone; as long as the drawings take behind them.
    EXPECT_LT(opened, 3s) << opened.count() << " ms";
}

} // namespace
} // namespace tarvel::test
