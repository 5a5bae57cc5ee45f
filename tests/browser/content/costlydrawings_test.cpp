// A heavy illustration as the user meets it in the window: too costly for the drawing's limits (made small
// here), it is imported all the same, with the generic picture for its thumbnail; the inspector says which
// limit stopped its drawing, and File ▸ Regenerate Thumbnails draws it once the limits allow.
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorinfosection.h"
#include "browser/inspector/inspectorviewcontroller.h"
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

#include <QAction>
#include <QImage>
#include <QScopeGuard>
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

    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(reload());
    AssetThumbnailView *cell = grid().visibleViews().value(drawing.id);
    ASSERT_NE(cell, nullptr);
    click(*cell);
    ASSERT_TRUE(waitUntil(
        [&] { return inspector && inspector->currentAsset() && inspector->currentAsset()->id == drawing.id; }));
    const QLabel &note = inspector->infoSection().undrawnThumbnailsNote();
    EXPECT_FALSE(note.isHidden());
    EXPECT_TRUE(note.text().contains(QStringLiteral("stopped at its limit of 1 s of processor time")))
        << note.text().toStdString();
    EXPECT_TRUE(note.text().contains(QStringLiteral("Regenerate Thumbnails"))) << note.text().toStdString();
    saveScreenshot(window->grab().toImage(), QStringLiteral("costly-drawing-told"));

    smallLimits.reset();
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
    EXPECT_EQ(QImage(smallThumbnail(drawing)).size(), QSize(1200, 900));
    EXPECT_EQ(manager->undrawnThumbnails(drawing.id), std::nullopt);
    EXPECT_TRUE(waitUntil([&note] { return note.isHidden(); })) << note.text().toStdString();
}

} // namespace
} // namespace tarvel::test
