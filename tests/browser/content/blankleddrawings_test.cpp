// Drawings that begin with white space, imported as the user imports a folder of them (Ctrl+I): each is a
// drawing of its own size with its thumbnail, Copy puts it on the clipboard drawn, and the preview shows it.
#include "browser/content/contentviewcontroller.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/preview/previewcontentview.h"
#include "importedfileswindowfixture.h"
#include "media/thumbnailfiles.h"
#include "shell/mainwindow.h"
#include "support/blankleddrawings.h"

#include <QApplication>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Adds a way to select one cell by mouse to the import window fixture, so that the key presses
// after it act on that asset.
class BlankLedDrawingsTest : public ImportedFilesWindowTest {
protected:
    // Clicks the asset's cell, scrolled into sight: it is selected alone, and the grid has the keys.
    void clickCell(const Asset &asset) {
        grid().scrollToAsset(asset.id);
        // The cell's view may appear only some time after scrolling, so it is awaited before being
        // clicked. A failed ASSERT leaves just this helper, which is why the caller wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return grid().visibleViews().contains(asset.id); }));
        click(*grid().visibleViews().value(asset.id));
        ASSERT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{asset.id});
    }
};

TEST_F(BlankLedDrawingsTest, a_drawing_after_white_space_is_imported_copied_and_previewed_as_a_drawing) {
    const QString folder = root.filePath(QStringLiteral("Sketches"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QList<BlankLedDrawing> drawings = blankLedDrawings();
    for (const BlankLedDrawing &drawing : drawings)
        ASSERT_TRUE(writeBytes(folder + QLatin1Char('/') + drawing.fileName, drawing.bytes));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    // Key presses need an active window, so activation is awaited before the first shortcut.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    filesToImport = {QUrl::fromLocalFile(folder)};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    // Importing runs on after the key press, so the test waits until the library holds as many
    // assets as files were written.
    ASSERT_TRUE(test::waitUntil([&] { return manager->assets.get().size() == drawings.size(); }, 60s))
        << manager->assets.get().size() << " of " << drawings.size() << " drawings imported";
    ASSERT_NO_FATAL_FAILURE(reload());
    const QString thumbnails = manager->thumbnailsDirectory()->toLocalFile();
    for (const Asset &asset : manager->assets.get()) {
        SCOPED_TRACE(asset.name.toStdString());
        EXPECT_EQ(QSize(asset.width, asset.height), blankLedDrawingSize);
        EXPECT_EQ(QImage(ThumbnailFiles::smallFilePath(thumbnails, asset.id)).size(), blankLedDrawingSize);

        ASSERT_NO_FATAL_FAILURE(clickCell(asset));
        // Taken before the key press, so the wait below sees this copy and not one made for an
        // earlier drawing.
        const int copies = desktop.copies;
        press(QKeySequence(Qt::CTRL | Qt::Key_C));
        // An error also ends the wait, so the next line reports its text instead of a bare
        // timeout.
        ASSERT_TRUE(waitUntil([&] { return desktop.copies > copies || !prompts.errors.isEmpty(); }));
        EXPECT_EQ(prompts.errors, QStringList());
        EXPECT_EQ(desktop.copiedImage.size(), blankLedDrawingSize);

        press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(content().isPreviewMode());
        const PreviewContentView &preview = *content().previewContentView();
        // A reduced picture is enough, since naturalSize is what gets checked. An error text ends
        // the wait too, and is reported below.
        ASSERT_TRUE(waitUntil([&preview] {
            return preview.currentPicture().quality >= PreviewPicture::Quality::reduced ||
                   !preview.errorText().isEmpty();
        }));
        EXPECT_EQ(preview.errorText(), QString());
        EXPECT_EQ(preview.currentPicture().naturalSize, blankLedDrawingSize);
        // The preview must be closed before the next round, which clicks a cell in the grid again.
        press(QKeySequence(Qt::Key_Escape));
        ASSERT_TRUE(waitUntil([this] { return !content().isPreviewMode(); }));
    }
}

} // namespace
} // namespace tarvel::test
