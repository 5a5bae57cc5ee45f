// Ctrl+C on the grid puts the program's own decode of the first picture on the clipboard, never a picture
// another reader makes of the file.
#include "browser/grid/assetgridcontentview.h"
#include "gridfixture.h"
#include "media/imagedecoder.h"

#include "support/busyglobalpool.h"
#include "support/drawingprocesstestseam.h"
#include "support/hostiledrawings.h"
#include "support/imagefixtures.h"

#include <QDir>
#include <QTest>

namespace tarvel::test {
namespace {

class GridCopyTest : public GridTest {
protected:
    // Selects `asset` alone in a fresh grid of the library, presses Ctrl+C on it and waits for the copy to
    // end: the clipboard filled, or the window saying why not.
    void pressCopyOn(const Asset &asset) {
        auto grid = makeGrid();
        grid->setSelection({asset.id});
        grid->contentView().setFocus();
        const int copiesBefore = desktop.copies;
        const qsizetype errorsBefore = prompts.errors.size();
        QTest::keyClick(&grid->contentView(), Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(
            test::waitUntil([&] { return desktop.copies > copiesBefore || prompts.errors.size() > errorsBefore; },
                            slowestDrawingDecode));
    }
};

TEST_F(GridCopyTest, ctrl_c_on_a_hostile_drawing_copies_the_programs_decode_and_nothing_of_this_machine) {
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("machine")));
    const HostileDrawings drawings(root.filePath(QStringLiteral("machine")));
    int index = 0;
    for (const HostileDrawing &drawing : drawings.all()) {
        SCOPED_TRACE(drawing.what);
        const Asset asset = addDrawing(QStringLiteral("drawing-%1").arg(index++), drawing.bytes);
        const QString file = manager->assetFileURL(asset)->toLocalFile();
        const int copiesBefore = desktop.copies;

        ASSERT_NO_FATAL_FAILURE(pressCopyOn(asset));

        const Result<QImage> decoded = ImageDecoder::decode(file);
        if (!decoded) {
            EXPECT_EQ(desktop.copies, copiesBefore); // no picture: the clipboard keeps what it held
            EXPECT_TRUE(prompts.errors.last().contains(asset.name)) << prompts.errors.last().toStdString();
            continue;
        }
        ASSERT_EQ(desktop.copies, copiesBefore + 1);
        EXPECT_EQ(desktop.copiedFiles, QList<QUrl>{*manager->assetFileURL(asset)});
        EXPECT_EQ(desktop.copiedImage, *decoded);
        EXPECT_FALSE(HostileDrawings::showsPlantedColor(desktop.copiedImage));
    }
    DrawingProcessTestSeam::endRunningDrawings();
}

// Videos give the clipboard no picture: Copy with only videos selected copies nothing and tells nothing.
TEST_F(GridCopyTest, ctrl_c_on_videos_alone_copies_nothing_and_says_nothing) {
    const Asset first = addAsset(QStringLiteral("clip-1"), QSize(64, 36), FileType::video);
    const Asset second = addAsset(QStringLiteral("clip-2"), QSize(64, 36), FileType::video);
    // Their files are there to be copied; what they hold is never read.
    const QDir assetFiles(manager->assetsDirectory()->toLocalFile());
    for (const Asset &clip : {first, second})
        ASSERT_TRUE(writeBytes(assetFiles.filePath(clip.filePath), "video"));
    auto grid = makeGrid();
    grid->setSelection({first.id, second.id});
    grid->contentView().setFocus();

    QTest::keyClick(&grid->contentView(), Qt::Key_C, Qt::ControlModifier);
    settle();

    EXPECT_EQ(desktop.copies, 0);
    EXPECT_EQ(prompts.errors, QStringList());
}

TEST_F(GridCopyTest, ctrl_c_on_a_drawing_copies_it_drawn) {
    const Asset asset = addDrawing(QStringLiteral("logo"),
                                   "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'>"
                                   "<rect width='100%' height='100%' fill='#ff0000'/></svg>");

    ASSERT_NO_FATAL_FAILURE(pressCopyOn(asset));

    ASSERT_EQ(desktop.copies, 1);
    EXPECT_EQ(desktop.copiedImage.size(), QSize(40, 20));
    EXPECT_EQ(desktop.copiedImage.pixelColor(39, 19), QColor(Qt::red));
}

// Copy decodes on a thread of its own: Qt 6.4 scales and converts the window's large images in pieces on its
// global pool and waits for them, so a heavy picture decoding there held the window.
TEST_F(GridCopyTest, ctrl_c_copies_while_the_global_pool_is_taken) {
    const Asset photo = addAsset(QStringLiteral("photo"), QSize(64, 48));
    const Asset drawing =
        addDrawing(QStringLiteral("logo"), "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'>"
                                           "<rect width='100%' height='100%' fill='#ff0000'/></svg>");
    struct Case {
        const char *what;
        Asset asset;
        QSize copied;
    };
    const Case cases[] = {{"a photo", photo, {64, 48}}, {"a drawing", drawing, {40, 20}}};
    const auto grid = makeGrid();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        grid->setSelection({test.asset.id});
        // Not painted meanwhile: the cells' thumbnails are scaled on the global pool, in pieces.
        grid->hide();
        const int copiesBefore = desktop.copies;
        const qsizetype errorsBefore = prompts.errors.size();
        const BusyGlobalPool busyPool(0);

        QTest::keyClick(&grid->contentView(), Qt::Key_C, Qt::ControlModifier);

        ASSERT_TRUE(test::waitUntil(
            [&] { return desktop.copies > copiesBefore || prompts.errors.size() > errorsBefore; },
            slowestDrawingDecode))
            << "Copy waited for the global pool";
        ASSERT_EQ(desktop.copies, copiesBefore + 1) << prompts.errors.join(u'\n').toStdString();
        EXPECT_EQ(desktop.copiedImage.size(), test.copied);
    }
}

} // namespace
} // namespace tarvel::test
