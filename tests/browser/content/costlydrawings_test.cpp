// A heavy illustration as the user meets it in the window: too costly for the drawing's limits (made small
// here), it is imported all the same, with the generic picture for its thumbnail; the inspector says under
// its picture which limit stopped the drawing (the picture being the generic one too when the inspector
// cannot draw it either), and File ▸ Regenerate Thumbnails draws it once the limits allow. While the library
// still draws a drawing's thumbnail, the views wait for it.
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/inspector/undrawnthumbnailnote.h"
#include "design/appearance.h"
#include "design/confirmationmodal.h"
#include "importedfileswindowfixture.h"
#include "media/drawingprocess.h"
#include "media/thumbnailfiles.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "shell/thumbnailregenerationaction.h"
#include "support/drawingprocesstestseam.h"
#include "support/illustration.h"
#include "support/pictureprobe.h"
#include "support/standindrawingprocesses.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <optional>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class CostlyDrawingsTest : public ImportedFilesInspectorTest {
protected:
    QString smallThumbnail(const Asset &asset) const {
        return ThumbnailFiles::smallFilePath(manager->thumbnailsDirectory()->toLocalFile(), asset.id);
    }

    // The window at its smallest, `asset`'s cell clicked in the grid and the asset shown in the inspector. The
    // asset's analysis, which follows its thumbnail's drawing, has ended first: the failure it keeps with the
    // asset edits the list the grid shows, and a click then could miss the cell.
    void showAtMinimumWithSelected(const Asset &asset) {
        ASSERT_TRUE(waitUntil([this] { return manager->visionQueue().queueTotalAtStart().get() == 0; }));
        ASSERT_NO_FATAL_FAILURE(showWindow());
        window->resize(MainWindow::minimumContentSize);
        ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
        ASSERT_NO_FATAL_FAILURE(reload());
        cell = grid().visibleViews().value(asset.id);
        ASSERT_NE(cell, nullptr);
        click(*cell);
        ASSERT_TRUE(waitUntil(
            [&] { return inspector && inspector->currentAsset() && inspector->currentAsset()->id == asset.id; }));
    }

    // File ▸ Regenerate Thumbnails, confirmed, until it has finished.
    void regenerateThumbnailsFromTheMenu() {
        // Wired as the application wires its menu.
        ThumbnailRegenerationAction regeneration({*manager, window->modalStack(), state, clock});
        QObject::connect(menu->regenerateThumbnails, &QAction::triggered, &regeneration,
                         &ThumbnailRegenerationAction::regenerateThumbnails);
        QSignalSpy finished(&regeneration, &ThumbnailRegenerationAction::regenerationFinished);
        menu->regenerateThumbnails->trigger();
        ModalCard *card = window->modalStack().card(ThumbnailRegenerationAction::confirmIdentifier);
        ASSERT_NE(card, nullptr);
        auto *confirmation = qobject_cast<ConfirmationModal *>(card->content());
        ASSERT_NE(confirmation, nullptr);
        confirmation->options().onConfirm();
        ASSERT_TRUE(test::waitUntil([&finished] { return finished.size() == 1; }, 4 * generousWait));
    }

    // The sentence under the inspector's picture says the limit and the way out.
    testing::AssertionResult tellsTheLimit() const {
        const UndrawnThumbnailNote &note = inspector->undrawnThumbnailNote();
        if (note.isHidden())
            return testing::AssertionFailure() << "no sentence under the picture";
        if (!note.text().contains(QStringLiteral("stopped at its limit of 1 s of processor time")) ||
            !note.text().contains(QStringLiteral("File ▸ Regenerate Thumbnails")))
            return testing::AssertionFailure() << note.text().toStdString();
        return testing::AssertionSuccess();
    }

    // Whether `widget` lies wholly within what the inspector's column shows without scrolling.
    bool seenWithoutScrolling(const QWidget &widget) const {
        const QScrollArea &column = inspector->scrollView();
        const QRect shown(widget.mapTo(column.viewport(), QPoint(0, 0)), widget.size());
        return widget.isVisible() && column.verticalScrollBar()->value() == 0 &&
               column.viewport()->rect().contains(shown);
    }

    // Something is drawn in the middle of the preview's box, not only the box.
    static testing::AssertionResult showsAPicture(InspectorPreviewView &preview) {
        const QRect middle(preview.rect().center() - QPoint(40, 40), QSize(80, 80));
        const FillAndLabel shown = fillAndLabel(preview.grab().toImage(), middle);
        if (shown.contrast() >= 1.5)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the box's middle is " << shown.fill.name().toStdString()
                                           << " with nothing on it";
    }

    AssetThumbnailView *cell = nullptr;
};

TEST_F(CostlyDrawingsTest, a_drawing_too_costly_to_draw_is_imported_told_in_the_inspector_and_drawn_again_from_the_menu) {
    // The cells and the inspector draw the drawing too; what they leave running ends with the test.
    const auto endDrawings = qScopeGuard([] { DrawingProcessTestSeam::endRunningDrawings(); });
    std::optional<DrawingProcessTestSeam> smallLimits(std::in_place, std::nullopt,
                                                      DrawingProcess::Limits{1s, DrawingProcess::limits.wallClock});
    ASSERT_NO_FATAL_FAILURE(import({{QStringLiteral("illustration.svg"), illustration()}}));
    const Asset drawing = manager->assets.get().first();
    EXPECT_EQ(QSize(drawing.width, drawing.height), QSize(1600, 1200));
    ASSERT_TRUE(waitUntil([&] { return manager->undrawnThumbnails(drawing.id).has_value(); }));
    EXPECT_FALSE(QFileInfo::exists(smallThumbnail(drawing))) << "the generic picture stands for it";

    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithSelected(drawing));
    EXPECT_TRUE(tellsTheLimit());
    const UndrawnThumbnailNote &note = inspector->undrawnThumbnailNote();
    EXPECT_TRUE(seenWithoutScrolling(note));
    saveScreenshot(window->grab().toImage(), QStringLiteral("costly-drawing-told"));

    smallLimits.reset();
    ASSERT_NO_FATAL_FAILURE(regenerateThumbnailsFromTheMenu());
    EXPECT_EQ(QImage(smallThumbnail(drawing)).size(), QSize(1200, 900));
    EXPECT_EQ(manager->undrawnThumbnails(drawing.id), std::nullopt);
    EXPECT_TRUE(waitUntil([&note] { return note.isHidden(); })) << note.text().toStdString();
}

// A heavy illustration whose thumbnail the library draws after its import: its cell and the inspector show the
// placeholder meanwhile rather than draw the drawing a second and a third time beside it, and its thumbnail
// once it is drawn.
TEST_F(CostlyDrawingsTest, a_drawing_whose_thumbnail_is_drawn_later_is_drawn_by_no_view_meanwhile) {
    const QString folder = root.filePath(QStringLiteral("held"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const HeldDrawings held(folder);
    ASSERT_NO_FATAL_FAILURE(import({{QStringLiteral("poster.svg"),
                                     "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'>"
                                     "<rect width='1600' height='1200' fill='#2563EB'/></svg>"}}));
    const Asset drawing = manager->assets.get().first();
    ASSERT_TRUE(waitUntil(HeldDrawings::isDrawing)) << "the thumbnail is being drawn";
    ASSERT_TRUE(manager->areThumbnailsLeftToDraw(drawing.id));

    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithSelected(drawing));
    InspectorPreviewView &preview = inspector->previewView();
    // A view's drawing would wait for the test to let the drawings go, the view loading until then.
    EXPECT_TRUE(waitUntil([&] { return !cell->isLoading() && !preview.isLoading(); })) << "a view draws it";
    EXPECT_TRUE(cell->isShowingPlaceholder());

    ASSERT_TRUE(held.letGo());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(smallThumbnail(drawing)); }));
    // The import's run and the thumbnail's, each counted once it has ended.
    const qsizetype runs = held.runs();
    EXPECT_TRUE(waitUntil([&] {
        const AssetThumbnailView *shown = grid().visibleViews().value(drawing.id);
        return shown && !shown->image().isNull();
    })) << "the cell shows the thumbnail";
    EXPECT_TRUE(waitUntil([&preview] { return !preview.thumbnail().isNull(); })) << "the inspector shows it";
    EXPECT_EQ(held.runs(), runs) << "drawn by a view";
}

// A drawing that cannot be drawn at any size (its process spends its processor time until it is stopped): the
// grid's cell and the inspector's picture both show the generic picture, and the sentence under the picture is
// in sight at the window's smallest, in either look. Once Regenerate Thumbnails draws it, the sentence goes
// and the cell and the inspector show the drawing.
TEST_F(CostlyDrawingsTest, a_drawing_no_view_can_draw_shows_the_generic_picture_in_the_inspector_and_why_in_sight) {
    const auto endDrawings = qScopeGuard([] { DrawingProcessTestSeam::endRunningDrawings(); });
    const QString spinning = root.filePath(QStringLiteral("spinning-drawing-process"));
    ASSERT_TRUE(writeBytes(spinning, "#!/bin/sh\nread length\nhead -c \"$length\" >/dev/null\necho 1600 1200\n"
                                     "read size\nwhile :; do :; done\n"));
    ASSERT_TRUE(QFile::setPermissions(spinning, QFile::ReadOwner | QFile::ExeOwner));
    std::optional<DrawingProcessTestSeam> spinningDrawings(std::in_place, spinning,
                                                           DrawingProcess::Limits{1s, DrawingProcess::limits.wallClock});
    ASSERT_NO_FATAL_FAILURE(import({{QStringLiteral("poster.svg"),
                                     "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'>"
                                     "<rect width='1600' height='1200' fill='#2563EB'/></svg>"}}));
    const Asset drawing = manager->assets.get().first();
    ASSERT_TRUE(waitUntil([&] { return manager->undrawnThumbnails(drawing.id).has_value(); }));

    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithSelected(drawing));
    InspectorPreviewView &preview = inspector->previewView();
    // The inspector tries the drawing for its own box too, and is stopped as the cell is.
    ASSERT_TRUE(waitUntil([&preview] { return !preview.isLoading(); }));
    ASSERT_TRUE(preview.thumbnail().isNull());
    ASSERT_TRUE(waitUntil([this] { return !cell->isLoading(); }));
    EXPECT_TRUE(cell->isShowingPlaceholder());
    EXPECT_TRUE(tellsTheLimit());
    const UndrawnThumbnailNote &note = inspector->undrawnThumbnailNote();
    const AppearanceMode original = Appearance::shared().mode();
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        const bool dark = mode == AppearanceMode::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(showsAPicture(preview)) << "the generic picture, as in the grid's cell";
        EXPECT_TRUE(seenWithoutScrolling(note)) << "the sentence is in sight without scrolling";
        saveScreenshot(window->grab().toImage(),
                       dark ? QStringLiteral("undrawable-drawing-dark") : QStringLiteral("undrawable-drawing-light"));
    }
    Appearance::shared().setMode(original);

    spinningDrawings.reset();
    ASSERT_NO_FATAL_FAILURE(regenerateThumbnailsFromTheMenu());
    EXPECT_TRUE(waitUntil([&note] { return note.isHidden(); })) << note.text().toStdString();
    EXPECT_TRUE(waitUntil([&preview] { return !preview.thumbnail().isNull(); })) << "the preview shows the drawing";
    EXPECT_TRUE(waitUntil([&] {
        const AssetThumbnailView *shown = grid().visibleViews().value(drawing.id);
        return shown && !shown->image().isNull();
    })) << "the cell shows the drawing";
    saveScreenshot(window->grab().toImage(), QStringLiteral("undrawable-drawing-drawn"));
}

} // namespace
} // namespace tarvel::test
