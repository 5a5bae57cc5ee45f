// Hover previews: stale scrub frames and tall-image loads are dropped, the frame limit, the scroll's
// geometry; and the drop target's verdicts.
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetidsmime.h"
#include "browser/grid/hoverdecodethreads.h"
#include "browser/grid/scrubdiagnostics.h"
#include "browser/grid/tallimagehoverscroll.h"
#include "browser/grid/videohoverscrub.h"
#include "gridfixture.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>

#include "platform/consolecapture.h"
#include "support/busyglobalpool.h"
#include "support/heldthreadpool.h"
#include "support/semaphore.h"

namespace tarvel::test {
namespace {

// Holds decodes back with a semaphore, so that a test decides whether a result comes before or
// after the pointer has left the cell.
class GridHoverTest : public GridTest {
protected:
    void TearDown() override {
        // Frees decoders still blocked in acquire(), which would otherwise keep their threads. The
        // grid goes next, before the library it shows is closed.
        release.release(100);
        grid.reset();
        GridTest::TearDown();
    }

    AssetThumbnailView *cellOf(const Asset &asset) { return grid->visibleViews().value(asset.id); }

    // Frames that come back only when the test releases them.
    VideoHoverScrub::FrameDecoder heldDecoder() {
        // Runs on a decoding thread and uses up one permit for each frame, so one release() lets
        // exactly one frame through.
        return [this](const QString &, double seconds, QSize) -> std::optional<QImage> {
            release.acquire();
            QImage frame(16, 9, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv(int(seconds * 10) % 360, 200, 200));
            return frame;
        };
    }

    test::Semaphore release;
    std::unique_ptr<AssetGridView> grid;
};

TEST_F(GridHoverTest, a_frame_for_an_earlier_hover_is_dropped_and_its_slot_returned) {
    Asset clip = addAsset(QStringLiteral("Clip"), {640, 360}, FileType::video);
    // addAsset() sets no duration. It has to be stored before makeGrid(), which hands the grid
    // copies of the assets.
    clip.duration = 10;
    manager->updateAsset(clip);
    grid = makeGrid();
    AssetThumbnailView *cell = cellOf(clip);
    ASSERT_TRUE(cell);
    cell->videoScrub().setFrameDecoder(heldDecoder());
    // The diagnostics are shared by the whole process, so the count is compared with its value at
    // the start and not with zero.
    const int running = ScrubDiagnostics::shared().runningCount();

    cell->hoverEntered();
    cell->hoverMoved(QPointF(40, 10));
    EXPECT_TRUE(cell->videoScrub().isFrameInFlight());
    // The first frame is still held, so this move is only remembered as pending.
    cell->hoverMoved(QPointF(80, 10));
    EXPECT_TRUE(cell->videoScrub().pendingProgress().has_value());
    cell->hoverExited();
    // The cell is hovered again before the held frame is let go, so the frame belongs to a hover
    // that has ended.
    cell->hoverEntered();
    release.release();
    // The slot has to come back although the frame is dropped; otherwise dropped frames would use
    // up the slots.
    ASSERT_TRUE(waitUntil([&] { return ScrubDiagnostics::shared().runningCount() == running; }));
    // Delivers what is still queued for this thread, so that an empty frame means dropped and not
    // merely late.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->videoScrub().frame().isNull());
    EXPECT_FALSE(cell->videoScrub().isStationaryTimerPending());
}

TEST_F(GridHoverTest, small_moves_request_nothing_and_a_rest_starts_playback_timer) {
    Asset clip = addAsset(QStringLiteral("Clip"), {640, 360}, FileType::video);
    clip.duration = 10;
    manager->updateAsset(clip);
    grid = makeGrid();
    AssetThumbnailView *cell = cellOf(clip);
    cell->videoScrub().setFrameDecoder(heldDecoder());
    cell->hoverEntered();
    // The pointer goes from 2 to 38 in steps of 6, and none of these seven moves asks for a frame
    // or starts the timer.
    for (double x = 2; x < 40; x += 6)
        cell->hoverMoved(QPointF(x, 10));
    EXPECT_FALSE(cell->videoScrub().isFrameInFlight());
    EXPECT_FALSE(cell->videoScrub().isStationaryTimerPending());
    // A step of 22, from 38 to 60, is enough to start the timer and to have a frame decoded.
    cell->hoverMoved(QPointF(60, 10));
    EXPECT_TRUE(cell->videoScrub().isStationaryTimerPending());
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !cell->videoScrub().frame().isNull(); }));
    // Leaving the cell clears the frame that was shown and stops the timer.
    cell->hoverExited();
    EXPECT_FALSE(cell->videoScrub().isStationaryTimerPending());
    EXPECT_TRUE(cell->videoScrub().frame().isNull());
}

TEST(ScrubDiagnosticsTest, at_most_two_frames_run_and_the_twentieth_drop_is_reported_at_once) {
    ManualClock clock;
    // An instance of its own, so the slots taken here do not count against the shared one.
    ScrubDiagnostics diagnostics(clock);
    ConsoleCapture console;
    EXPECT_TRUE(diagnostics.acquireSlot(QStringLiteral("a")));
    EXPECT_TRUE(diagnostics.acquireSlot(QStringLiteral("b")));
    for (int drop = 1; drop <= 20; ++drop)
        EXPECT_FALSE(diagnostics.acquireSlot(QStringLiteral("c")));
    EXPECT_EQ(diagnostics.droppedCount(), 20);
    // The clock stands still, so the second line is due to the count of drops alone; drops 2 to 19
    // print nothing.
    EXPECT_EQ(console.lines(),
              (QStringList{QStringLiteral("🧪 Thumbnail scrub global throttle: asset=c running=2 dropped=1"),
                           QStringLiteral("🧪 Thumbnail scrub global throttle: asset=c running=2 dropped=20")}));
    // A slot is given back without a name: whichever of the two ends makes room for the next
    // asset.
    diagnostics.releaseSlot();
    EXPECT_TRUE(diagnostics.acquireSlot(QStringLiteral("d")));
}

TEST(TallScrollGeometryTest, a_page_six_times_taller_than_wide_in_a_100_by_300_cell) {
    // Scaled to the cell's width of 100, the page is 600 high. The cell shows 300 of that, half of
    // it, and the hidden 300 pass in 3 seconds.
    const TallScrollGeometry geometry = TallScrollGeometry::of(QSizeF(100, 300), QSizeF(1000, 6000));
    EXPECT_DOUBLE_EQ(geometry.scaledHeight, 600);
    EXPECT_DOUBLE_EQ(geometry.durationSeconds, 3);
    EXPECT_DOUBLE_EQ(geometry.visibleFraction, 0.5);
    // The source is given in fractions of the page. Its top runs from 0 to 0.5, which is 1 less
    // the visible half, so the last position ends at the page's foot.
    EXPECT_EQ(geometry.sourceRect(0), QRectF(0, 0, 1, 0.5));
    EXPECT_EQ(geometry.sourceRect(1), QRectF(0, 0.5, 1, 0.5));
    // The bar is as high as the visible share of the cell, 300 times 0.5, and 150 are left for it
    // to travel. At 95 with a width of 3 it stays 2 off the right edge.
    EXPECT_EQ(geometry.indicatorRect(QSizeF(100, 300), 0), QRectF(95, 0, 3, 150));
    EXPECT_EQ(geometry.indicatorRect(QSizeF(100, 300), 1), QRectF(95, 150, 3, 150));
    // This page is 10000 high when scaled, of which 0.03 is visible. The bar would be 9 high and
    // is raised to 12.
    const TallScrollGeometry longer = TallScrollGeometry::of(QSizeF(100, 300), QSizeF(1000, 100000));
    EXPECT_DOUBLE_EQ(longer.indicatorRect(QSizeF(100, 300), 0).height(), 12); // never shorter
    // Scaled, this page is 305 high, so only 5 are hidden and the scroll is over almost at once.
    EXPECT_TRUE(TallScrollGeometry::of(QSizeF(100, 300), QSizeF(1000, 3050)).durationSeconds <= 0.1);
}

TEST_F(GridHoverTest, a_tall_image_scrolls_after_a_rest_and_a_late_load_for_an_earlier_hover_is_dropped) {
    const Asset page = addAsset(QStringLiteral("Page"), {300, 6000});
    grid = makeGrid();
    AssetThumbnailView *cell = cellOf(page);
    ASSERT_TRUE(cell && cell->isTallImage());
    // Takes the place of reading the file and blocks like heldDecoder(), so the load can be made
    // to end after its hover.
    cell->tallHover().setImageReader(
        [this](const QString &, const CancellationToken &) -> std::optional<QImage> {
            release.acquire();
            QImage image(300, 6000, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            return image;
        });
    cell->hoverEntered();
    EXPECT_TRUE(cell->tallHover().isWaiting());
    cell->hoverExited(); // left within the rest: nothing starts
    // The whole delay passes after the pointer has left, which shows that leaving cancelled the
    // wait.
    clock.advance(std::chrono::milliseconds(TallImageHoverScroll::restDelayMs));
    EXPECT_FALSE(cell->tallHover().isActive());

    cell->hoverEntered();
    clock.advance(std::chrono::milliseconds(TallImageHoverScroll::restDelayMs));
    EXPECT_TRUE(cell->tallHover().isActive());
    cell->hoverExited();
    cell->hoverEntered();
    release.release(); // the first hover's image arrives late
    // The second hover is still in its rest and has no read of its own, so nothing in the pool
    // waits for another permit and this returns.
    hoverDecodeThreads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(cell->tallHover().hasFullImage());

    // Only now does the second hover ask for its image, and the next permit is for that read.
    clock.advance(std::chrono::milliseconds(TallImageHoverScroll::restDelayMs));
    release.release();
    ASSERT_TRUE(waitUntil([&] { return cell->tallHover().isScrolling(); }));
    cell->hoverExited();
    EXPECT_FALSE(cell->tallHover().isScrolling());
    EXPECT_FALSE(cell->tallHover().hasFullImage());
}

// The hovers of a video cell and of a tall image's cell, each brought to the point where it decodes.
struct HoverCase {
    const char *what;
    // The cell's asset.
    FileType type;
    QSize pixels;
    // Empty for an image, which has no length.
    std::optional<double> duration;
    // Puts `decoded` in place of the cell's decoder; it is called once for each decode that runs.
    std::function<void(AssetThumbnailView &, std::function<void()> decoded)> decodeWith;
    // Hovers the cell until its decode is asked for.
    std::function<void(AssetThumbnailView &, ManualClock &)> hover;
    // Whether the hover shows what was decoded.
    std::function<bool(AssetThumbnailView &)> shows;
};

// GoogleTest finds this by its name and the type's namespace, and prints the case's text instead
// of the bytes of the struct.
void PrintTo(const HoverCase &test, std::ostream *out) {
    *out << test.what;
}

const HoverCase hoverCases[] = {
    {"a video's frame under the pointer",
     FileType::video,
     {640, 360},
     10,
     [](AssetThumbnailView &cell, std::function<void()> decoded) {
         // The callback is captured by value, since the decoder stays in the cell after
         // decodeWith() has returned.
         cell.videoScrub().setFrameDecoder(
             [decoded](const QString &, double, QSize) -> std::optional<QImage> {
                 decoded();
                 QImage frame(16, 9, QImage::Format_RGB32);
                 frame.fill(Qt::darkRed);
                 return frame;
             });
     },
     [](AssetThumbnailView &cell, ManualClock &) {
         cell.hoverEntered();
         // A single move is enough to ask for a frame, so this case leaves the clock alone. The
         // tall image's case has to let the rest pass.
         cell.hoverMoved(QPointF(40, 10));
     },
     [](AssetThumbnailView &cell) {
         return !cell.videoScrub().frame().isNull();
     }},
    {"a tall image's whole page",
     FileType::image,
     {300, 6000},
     std::nullopt,
     [](AssetThumbnailView &cell, std::function<void()> decoded) {
         cell.tallHover().setImageReader(
             [decoded](const QString &, const CancellationToken &) -> std::optional<QImage> {
                 decoded();
                 QImage image(300, 6000, QImage::Format_RGB32);
                 image.fill(Qt::darkGreen);
                 return image;
             });
     },
     [](AssetThumbnailView &cell, ManualClock &clock) {
         cell.hoverEntered();
         clock.advance(std::chrono::milliseconds(TallImageHoverScroll::restDelayMs));
     },
     [](AssetThumbnailView &cell) {
         return cell.tallHover().hasFullImage();
     }},
};

class GridHoverDecodeTest : public GridHoverTest, public ::testing::WithParamInterface<HoverCase> {
protected:
    // The cell of the case's asset in a new grid.
    AssetThumbnailView *hoveredCell() {
        // Adds the asset with the case's size, type and duration and stores it before the grid is
        // made. The result is null when the grid shows no cell for it, so callers check it.
        Asset asset = addAsset(QStringLiteral("Hovered"), GetParam().pixels, GetParam().type);
        asset.duration = GetParam().duration;
        manager->updateAsset(asset);
        grid = makeGrid();
        settle();
        return cellOf(asset);
    }
};

// A hover decodes on threads of its own: Qt 6.4 scales and converts the window's large images in pieces on
// its global pool and waits for them, so a decode there held the window, and work there held the hover.
TEST_P(GridHoverDecodeTest, a_hover_shows_what_it_decoded_while_the_global_pool_is_taken) {
    AssetThumbnailView *cell = hoveredCell();
    ASSERT_TRUE(cell);
    // The callback does nothing, as this test looks only at what the hover shows.
    GetParam().decodeWith(*cell, [] {});
    // Not painted meanwhile: the cells' thumbnails are scaled on the global pool, in pieces.
    grid->hide();
    // Taken only now, with the grid laid out and hidden, so that its own painting does not wait
    // for the pool.
    const BusyGlobalPool busyPool(0);

    GetParam().hover(*cell, clock);

    EXPECT_TRUE(waitUntil([&] { return GetParam().shows(*cell); }))
        << "the decode waited for the global pool";
    cell->hoverExited();
}

// The pointer moving on over the grid leaves no decode behind it: one still waiting for a thread when the
// pointer left its cell is withdrawn, and the hover's threads are free for the next cell's.
TEST_P(GridHoverDecodeTest, a_decode_still_waiting_when_the_pointer_leaves_is_withdrawn) {
    AssetThumbnailView *cell = hoveredCell();
    ASSERT_TRUE(cell);
    // Atomic because the callback counts on a decoding thread while the test reads the number
    // here.
    std::atomic<int> decodes = 0;
    GetParam().decodeWith(*cell, [&decodes] { ++decodes; });
    const int running = ScrubDiagnostics::shared().runningCount();
    {
        // The hold lasts for the hover and the leaving, and ends with the block. A decode left in
        // the queue would then run during waitForDone() and be counted.
        const HeldThreadPool held(hoverDecodeThreads());
        GetParam().hover(*cell, clock);
        cell->hoverExited();
    }
    hoverDecodeThreads().waitForDone();

    EXPECT_EQ(decodes.load(), 0);
    EXPECT_EQ(ScrubDiagnostics::shared().runningCount(), running) << "the frame's slot is given back";
}

// Runs both tests above with both cases, four in all.
INSTANTIATE_TEST_SUITE_P(Hovers, GridHoverDecodeTest, ::testing::ValuesIn(hoverCases));

class GridDropTest : public GridTest {
protected:
    // Sends only the drag's entry to the grid, which has to exist already. True means the grid
    // accepted it as a copy; an entry accepted with another action counts as refused.
    bool entered(const QList<QUrl> &urls, Qt::DropActions actions = Qt::CopyAction) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent event(QPoint(50, 50), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    // Only makes a path. No file is written, so the verdicts rest on the names.
    QUrl file(const QString &name) const { return QUrl::fromLocalFile(root.filePath(name)); }

    std::unique_ptr<AssetGridView> grid;
};

TEST_F(GridDropTest, files_with_a_supported_extension_are_taken_except_in_the_trash) {
    grid = makeGrid();
    // One supported file among others is enough, and its extension may be in capitals.
    EXPECT_TRUE(entered({file("notes.txt"), file("Shot.PNG")}));
    EXPECT_FALSE(entered({file("notes.txt"), file("folder")}));
    // The file is a supported one, but the source offers only a move.
    EXPECT_FALSE(entered({file("Shot.png")}, Qt::MoveAction));
    grid->currentSidebarItem = SidebarItem::of(SidebarItem::Kind::trash);
    EXPECT_FALSE(entered({file("Shot.png")}));
}

TEST(AssetIDsMimeTest, round_trips_upper_case_ids_and_refuses_anything_else) {
    const QList<Uuid> ids = {Uuid::create(), Uuid::create()};
    const QByteArray payload = AssetIDsMime::encode(ids);
    EXPECT_TRUE(payload.startsWith("[\"") && !payload.contains(' '));
    // Brackets, quotes, commas, digits and hyphens have no case, so this compares the letters of
    // the ids.
    EXPECT_EQ(payload.toUpper(), payload);
    EXPECT_EQ(AssetIDsMime::decode(payload), ids);
    // A refusal is an empty optional and not an empty list. The second payload is valid JSON but
    // no array.
    EXPECT_EQ(AssetIDsMime::decode("[\"not-an-id\"]"), std::nullopt);
    EXPECT_EQ(AssetIDsMime::decode("{}"), std::nullopt);
}

TEST(DragImageTest, sizes_and_badge) {
    // The longer side becomes 200 and the shape is kept: 300 by 150 shrinks to 200 by 100, and 50
    // by 100 doubles. Without a height there is no shape to keep, and the size is 200 by 200.
    EXPECT_EQ(AssetGridContentView::dragImageSize(QRectF(0, 0, 300, 150)), QSizeF(200, 100));
    EXPECT_EQ(AssetGridContentView::dragImageSize(QRectF(0, 0, 50, 100)), QSizeF(100, 200));
    EXPECT_EQ(AssetGridContentView::dragImageSize(QRectF(0, 0, 50, 0)), QSizeF(200, 200));
    // With no picture to draw, the image of a single asset is clear at the probed point, so what
    // shows there for three comes from the badge.
    const QPixmap single = AssetGridContentView::makeDragImage(QImage(), 1, QSizeF(200, 100), 1);
    const QPixmap several = AssetGridContentView::makeDragImage(QImage(), 3, QSizeF(200, 100), 1);
    EXPECT_EQ(single.size(), QSize(200, 100));
    // The badge sits in the top-right corner.
    EXPECT_EQ(single.toImage().pixelColor(180, 16).alpha(), 0);
    // The point lies 20 from the right edge and 16 from the top.
    EXPECT_GT(several.toImage().pixelColor(180, 16).alpha(), 200);
}

} // namespace
} // namespace tarvel::test
