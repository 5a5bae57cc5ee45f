/*
 * Drives the preview controller on its own, with no grid or content view around it. The fixture
 * hands it a list of assets and a start index, shows it as an active 800 by 600 window, and
 * records what it reports to its delegate. The tests then send keys and pointer events and read
 * back the index, button opacities, labels and picture geometry. Pictures load asynchronously, so
 * tests that look at one wait for it first, while the delayed hiding of the buttons runs on the
 * fixture's test clock. Expected geometry follows from the 800 by 600 window.
 */
#include "browser/preview/previewviewcontroller.h"

#include "browser/grid/gridfixture.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewinfooverlay.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "settings/appearancemode.h"

#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Keeps the ids in the order they were reported, so a test can tell a repeated or missing report
// from a correct one, not just the final asset.
class RecordingPreviewDelegate final : public PreviewViewControllerDelegate {
public:
    void previewDidRequestClose() override { ++closeRequests; }
    void previewDidShowAsset(const Asset &asset) override { shown.append(asset.id); }
    int closeRequests = 0;
    QList<Uuid> shown;
};

class StandalonePreviewTest : public GridTest {
protected:
    // The controller goes first, while the library and services that it was built over still
    // stand.
    void TearDown() override {
        preview.reset();
        GridTest::TearDown();
    }

    // The preview over `list`, starting at `start`, shown as the active window.
    void present(const QList<Asset> &list, int start) {
        gridServices.emplace(services());
        preview = std::make_unique<PreviewViewController>(*gridServices);
        preview->delegate = &delegate;
        preview->assets = list;
        preview->currentIndex = start;
        preview->resize(800, 600);
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        QApplication::setActiveWindow(preview.get());
        // This first showing reaches the delegate too, so the start asset is the first id in
        // `shown`.
        preview->showAsset(start, false);
        preview->updateNavigationButtons();
    }

    // Sent to the window rather than to a chosen widget, so Qt routes the key by focus as it does
    // a real one; `present` has to activate the window first.
    void press(int key) { QTest::keyClick(preview->windowHandle(), Qt::Key(key)); }

    std::optional<AssetGridServices> gridServices; // made once the library is open
    RecordingPreviewDelegate delegate;
    // Declared after the services and the delegate it points to, so it is destroyed before them.
    std::unique_ptr<PreviewViewController> preview;
};

TEST_F(StandalonePreviewTest, the_arrows_step_without_wrapping_and_esc_asks_to_close) {
    const QList<Asset> list{addAsset("One", QSize(200, 100)), addAsset("Two", QSize(200, 100)),
                            addAsset("Three", QSize(200, 100))};
    present(list, 0);
    press(Qt::Key_Left); // taken, and nothing before the first
    EXPECT_EQ(preview->currentIndex, 0);
    EXPECT_FALSE(preview->previousButton().isEnabled());
    EXPECT_DOUBLE_EQ(preview->previousButtonOpacity(), PreviewViewController::disabledOpacity);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(preview->currentIndex, 2);
    EXPECT_FALSE(preview->nextButton().isEnabled());
    // Four arrow presses but three reports: the opening and two real steps. The Left at index 0
    // and the third Right at index 2 change nothing and report nothing.
    EXPECT_EQ(delegate.shown, (QList<Uuid>{list[0].id, list[1].id, list[2].id}));
    EXPECT_EQ(preview->infoOverlay().countLabel().text(), QStringLiteral("3 of 3"));
    press(Qt::Key_Escape);
    EXPECT_EQ(delegate.closeRequests, 1);
}

TEST_F(StandalonePreviewTest, a_list_of_one_hides_the_count_and_keeps_both_buttons_disabled) {
    const Asset only = addAsset("Only", QSize(200, 100));
    present({only}, 0);
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    EXPECT_EQ(delegate.shown, QList<Uuid>{only.id});
    EXPECT_TRUE(preview->infoOverlay().countLabel().isHidden());
    EXPECT_FALSE(preview->previousButton().isEnabled());
    EXPECT_FALSE(preview->nextButton().isEnabled());
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), PreviewViewController::disabledOpacity);
}

TEST_F(StandalonePreviewTest, the_information_panel_reads_size_type_and_file_size) {
    Asset movie = addAsset("Launch film", QSize(1920, 1080), FileType::video);
    // Set on the local copy alone: the controller shows the assets in the list it is given, so the
    // library needs no update.
    movie.fileSize = 2'500'000;
    present({movie, addAsset("Other", QSize(10, 10))}, 0);
    EXPECT_EQ(preview->infoOverlay().nameLabel().text(), QStringLiteral("Launch film"));
    // The size is formatted with the system's locale here as well, so the check holds where the
    // decimal sign differs; in English it reads 2.5 MB.
    EXPECT_EQ(preview->infoOverlay().detailsLabel().text(),
              QStringLiteral("1920 \u00D7 1080 \u00B7 MPEG-4 MOVIE \u00B7 ") +
                  QLocale::system().formattedDataSize(2'500'000, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(preview->infoOverlay().countLabel().text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(PreviewInfoOverlay::typeName(FileType::pdf), QStringLiteral("PDF document"));
}

TEST_F(StandalonePreviewTest, a_small_picture_is_never_enlarged_and_a_double_click_toggles_actual_size) {
    const Asset small = addAsset("Small", QSize(200, 100));
    const Asset large = addAsset("Large", QSize(1200, 1200));
    present({small, large}, 0);
    ASSERT_TRUE(waitUntil([this] { return !preview->imageView().image().isNull() && preview->imageView().width() > 0; }));
    // Centred at its own size: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_EQ(preview->imageView().geometry(), QRect(300, 250, 200, 100));
    QWidget *surface = preview->findChild<QScrollArea *>()->viewport();
    QTest::mouseDClick(surface, Qt::LeftButton, {}, surface->rect().center());
    QTest::mouseRelease(surface, Qt::LeftButton, {}, surface->rect().center()); // a double click ends released
    EXPECT_FALSE(preview->isFitToView());
    // Actual size equals the fitted size for a picture this small, so only the mode changes.
    EXPECT_EQ(preview->imageView().size(), QSize(200, 100));

    preview->showNext();
    // Waiting for any image could be satisfied by the small one; the width tells the two apart.
    ASSERT_TRUE(waitUntil([this] { return preview->imageView().image().width() == 1200; }));
    preview->fitToView();
    // The height decides the scale: 600 / 1200 = 0.5, against 800 / 1200 across. That gives 600 by
    // 600, with (800 - 600) / 2 = 100 on each side.
    EXPECT_EQ(preview->imageView().geometry(), QRect(100, 0, 600, 600));
}

TEST_F(StandalonePreviewTest, the_previous_and_next_buttons_appear_near_their_edge_and_hide_after_the_pointer_leaves) {
    const QList<Asset> list{addAsset("One", QSize(200, 100)), addAsset("Two", QSize(200, 100)),
                            addAsset("Three", QSize(200, 100))};
    // Starting in the middle leaves both buttons enabled, so a shown button has opacity 1 and not
    // `disabledOpacity`.
    present(list, 1);
    QWidget *surface = preview->findChild<QScrollArea *>()->viewport();
    // The pointer's moves are handed to the surface itself: a moved system cursor reaches a window only
    // while no other test program's window lies under it.
    const auto movePointer = [surface](QPoint position) {
        QMouseEvent move(QEvent::MouseMove, position, surface->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
    };
    movePointer(QPoint(40, 300));
    EXPECT_DOUBLE_EQ(preview->previousButtonOpacity(), 1);
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 0);
    // Moving to the middle hides the button at once, with no advance of the clock; only leaving
    // the surface, below, has a delay.
    movePointer(QPoint(400, 300));
    EXPECT_DOUBLE_EQ(preview->previousButtonOpacity(), 0);
    movePointer(QPoint(760, 300));
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface, &leave);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 1);
    // 350 ms after the leave in total: the button must outlast the first 200 ms and be gone by
    // now.
    clock.advance(150ms);
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 0);
    preview->grab().save(QDir::temp().filePath("tarvel-standalone-preview.png"));
}

TEST_F(StandalonePreviewTest, a_pointer_moved_over_the_picture_brings_the_button_of_its_edge) {
    // A picture as wide as the view: the pointer near either edge is over it.
    const QList<Asset> list{addAsset("One", QSize(1600, 1200)), addAsset("Two", QSize(1600, 1200)),
                            addAsset("Three", QSize(1600, 1200))};
    present(list, 1);
    ASSERT_TRUE(waitUntil([this] { return !preview->imageView().image().isNull() && preview->imageView().width() > 0; }));
    QWindow *window = preview->windowHandle();
    const QPoint nearLeft(40, 300);
    // The picture's geometry is in its parent's coordinates, so the window's point is mapped there
    // first. Without this check the moves might land on bare surface and prove nothing about the
    // picture.
    ASSERT_TRUE(preview->imageView().geometry().contains(preview->imageView().parentWidget()->mapFrom(preview.get(), nearLeft)));
    // Sent through the window, so Qt picks the widget under the pointer, here the picture, instead
    // of the surface being handed the event directly.
    QTest::mouseMove(window, nearLeft);
    EXPECT_DOUBLE_EQ(preview->previousButtonOpacity(), 1);
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 0);
    QTest::mouseMove(window, QPoint(400, 300));
    EXPECT_DOUBLE_EQ(preview->previousButtonOpacity(), 0);
    QTest::mouseMove(window, QPoint(760, 300));
    EXPECT_DOUBLE_EQ(preview->nextButtonOpacity(), 1);
}

// The backdrop is black at 95 % over any page, so the white close button reads in light and dark.
TEST_F(StandalonePreviewTest, the_backdrop_is_nearly_black_in_light_and_dark) {
    present({addAsset("Small", QSize(200, 100))}, 0);
    ASSERT_TRUE(waitUntil([this] { return !preview->imageView().image().isNull(); }));
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage shot = preview->grab().toImage();
        shot.save(QDir::temp().filePath(QStringLiteral("tarvel-standalone-preview-%1.png").arg(dark ? "dark" : "light")));
        // A quarter of the way in is (200, 150), outside the picture, which starts at (300, 250).
        // White under 95 % black leaves about 13 of 255, well below the limit of 32.
        EXPECT_LT(shot.pixelColor(shot.width() / 4, shot.height() / 4).lightness(), 32) << (dark ? "dark" : "light");
    }
    // The appearance is shared by the whole process, so a mode left set here would carry over into
    // later tests.
    Appearance::shared().setMode(AppearanceMode::system);
}

} // namespace
} // namespace tarvel::test
