#include "browser/preview/inlinepreviewfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewvideoplayer.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/tokenslider.h"
#include "library/thumbnailloader.h"
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"
#include "media/videoplayer.h"
#include "settings/appearancemode.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/ffmpegtool.h"
#include "support/heldthreadpool.h"
#include "support/imagefixtures.h"
#include "support/poolstart.h"
#include "support/requiredtool.h"
#include "support/semaphore.h"

#include <QScrollBar>
#include <QSpontaneKeyEvent>

#include <cmath>
#include <mutex>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class PreviewViewTest : public InlinePreviewTest {
protected:
    // Opens the preview on `asset` and waits for its sharp picture.
    PreviewContentView &open(const Asset &asset) {
        controller->enterPreviewMode(asset.id, PreviewOrigin::grid);
        finishFade();
        PreviewContentView &view = *controller->previewContentView();
        EXPECT_TRUE(test::waitUntil([&view] {
            return view.currentPicture().quality != PreviewPicture::Quality::thumbnail && !view.imageLoader().isDecoding();
        }));
        return view;
    }

    // Return on the asset's cell in the grid, as the user opens the preview.
    void pressReturnOn(const Uuid &id) {
        AssetGridView &grid = controller->gridView();
        grid.setSelection({id});
        grid.contentView().setFocus();
        press(Qt::Key_Return);
    }

    // A wheel turn over the middle of the picture, as the desktop delivers one: to the widget under the
    // pointer, going up to its parents while unhandled.
    void wheel(PreviewContentView &view, int deltaY, Qt::KeyboardModifiers modifiers) {
        QWidget *target = view.scrollView().viewport();
        const QPointF position = QPointF(target->rect().center());
        QWheelEvent event(position, target->mapToGlobal(position), QPoint(0, deltaY), QPoint(0, deltaY * 12),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::sendEvent(target, &event);
    }
};

// A page of a screenshot's form whose rows all differ, written as a PNG.
bool writePage(const QString &path, QSize pixels) {
    QImage page(pixels, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x)
            row[x] = qRgb(y % 251, (y * 7) % 253, x % 256);
    }
    return page.save(path);
}

// Where a picture of each shape is drawn in a 600 by 400 preview: fitted to the width within a margin of
// 16, never enlarged, centred where it is smaller than the view.
struct LayoutCase {
    const char *name;
    QSize pixels;
    QRect frame;
    bool scrollsVertically;
};

class PreviewLayoutTest : public PreviewViewTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PreviewLayoutTest, fits_the_width_and_never_enlarges) {
    const LayoutCase &layout = GetParam();
    const Asset asset = addAsset("Picture", layout.pixels);
    showController(QSize(600, 400 + 48));
    PreviewContentView &view = open(asset);
    ASSERT_EQ(view.size(), QSize(600, 400));
    EXPECT_EQ(view.currentPicture().naturalSize, layout.pixels);
    EXPECT_EQ(view.imageView().geometry(), layout.frame);
    EXPECT_EQ(view.scrollView().verticalScrollBar()->maximum() > 0, layout.scrollsVertically);
    EXPECT_EQ(view.scrollView().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PreviewLayoutTest,
                         ::testing::Values(LayoutCase{"small", QSize(200, 100), QRect(200, 150, 200, 100), false},
                                           LayoutCase{"wide", QSize(1136, 568), QRect(16, 58, 568, 284), false},
                                           LayoutCase{"tall", QSize(300, 1100), QRect(150, 16, 300, 1100), true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The picture is drawn with at least as many pixels as it covers.
bool isSharp(const PreviewContentView &view) {
    const QSize drawn = view.imageView().size() * view.devicePixelRatioF();
    const QImage &image = view.imageView().image();
    return !drawn.isEmpty() && image.width() >= drawn.width() && image.height() >= drawn.height();
}

// The ways a user opens the preview from the grid.
enum class Opening { returnKey, doubleClick };

class PreviewOpeningTest : public PreviewViewTest, public ::testing::WithParamInterface<Opening> {
protected:
    void openAsUser(const Uuid &id) {
        AssetGridView &grid = controller->gridView();
        if (GetParam() == Opening::returnKey) {
            pressReturnOn(id);
        } else {
            const QRectF frame = *grid.frameForAsset(id);
            QTest::mouseDClick(&grid.contentView(), Qt::LeftButton, {},
                               grid.contentView().mapFrom(&grid, frame.center().toPoint()));
        }
        ASSERT_TRUE(controller->isPreviewMode());
        finishFade();
    }
};

TEST_P(PreviewOpeningTest, the_first_picture_sharpens_to_the_size_it_is_drawn) {
    const Asset asset = addAsset("Photo", QSize(1200, 800));
    showController();
    openAsUser(asset.id);
    PreviewContentView &view = *controller->previewContentView();
    EXPECT_TRUE(test::waitUntil([&view] { return isSharp(view); }, 10s))
        << "drawn " << view.imageView().width() << " wide from " << view.imageView().image().width() << " pixels";
}

TEST_P(PreviewOpeningTest, a_missing_file_is_said_instead_of_a_blurred_thumbnail) {
    const Asset asset = addAsset("Gone", QSize(1200, 800));
    ASSERT_TRUE(QFile::remove(manager->assetFileURL(asset)->toLocalFile()));
    showController();
    openAsUser(asset.id);
    PreviewContentView &view = *controller->previewContentView();
    EXPECT_TRUE(test::waitUntil([&view] { return view.errorText() == QStringLiteral("The file of this asset is missing."); }, 10s))
        << view.errorText().toStdString();
    EXPECT_TRUE(view.imageView().image().isNull());
}

INSTANTIATE_TEST_SUITE_P(Openings, PreviewOpeningTest, ::testing::Values(Opening::returnKey, Opening::doubleClick),
                         [](const auto &info) { return info.param == Opening::returnKey ? "returnKey" : "doubleClick"; });

// The first decode reads the file at exactly the pixels its frame covers, the vertical scroller's width
// taken off where the picture is taller than the view: a larger picture is scaled again on the main
// thread when it is first painted.
struct DecodeSizeCase {
    const char *name;
    QSize pixels;
};

class PreviewDecodeSizeTest : public PreviewViewTest, public ::testing::WithParamInterface<DecodeSizeCase> {};

TEST_P(PreviewDecodeSizeTest, the_sharp_picture_is_decoded_at_the_pixels_it_is_drawn) {
    const Asset asset = addAsset("Photo", GetParam().pixels);
    showController();
    pressReturnOn(asset.id);
    ASSERT_TRUE(controller->isPreviewMode());
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil(
        [&view] { return view.currentPicture().quality != PreviewPicture::Quality::thumbnail; }, 30s));
    const QSize drawn = view.imageView().size() * view.devicePixelRatioF();
    EXPECT_EQ(view.imageView().image().size(), drawn);
    EXPECT_EQ(view.currentPicture().quality, PreviewPicture::Quality::reduced);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PreviewDecodeSizeTest,
                         ::testing::Values(DecodeSizeCase{"within_the_view", QSize(1200, 600)},
                                           DecodeSizeCase{"beside_the_scroller", QSize(1200, 900)}),
                         [](const auto &info) { return std::string(info.param.name); });

// Zooming in past the pixels of the first decode reads the whole file, so the magnified picture stays sharp.
TEST_F(PreviewViewTest, zooming_past_the_first_decode_reads_the_whole_file) {
    const Asset asset = addAsset("Photo", QSize(1200, 900));
    showController();
    pressReturnOn(asset.id);
    ASSERT_TRUE(controller->isPreviewMode());
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil(
        [&view] { return view.currentPicture().quality == PreviewPicture::Quality::reduced; }, 30s));
    finishFade();
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil(
        [&view] { return view.currentPicture().quality == PreviewPicture::Quality::full; }, 30s));
    EXPECT_EQ(view.imageView().image().size(), QSize(1200, 900));
    EXPECT_GT(view.imageView().width(), 1000);
}

// What makes the picture of the photo's first decode too small while that decode still runs: the user
// zooming in, or widening the window, so that the decode's own picture asks for the whole file as it comes.
enum class EarlyMagnification { zoomKeys, widerWindow };

struct EarlyMagnificationCase {
    const char *name;
    EarlyMagnification magnification;
};

class PreviewEarlyMagnificationTest : public PreviewViewTest,
                                      public ::testing::WithParamInterface<EarlyMagnificationCase> {};

// A photo opened while the machine is busy (an import's drawings taking every core): its first decode, at the
// size the view fits, has not ended when the picture is magnified. The whole file is read once that decode
// ends, and read once: the picture sharpens, with one decode of each size.
TEST_P(PreviewEarlyMagnificationTest, the_whole_file_asked_for_during_the_first_decode_comes_after_it) {
    const Asset start = addAsset("Start", QSize(320, 200));
    const Asset photo = addAsset("Photo", QSize(1200, 900));
    showController();
    PreviewContentView &view = open(start);

    // The photo's first decode is held, once begun, until the test releases it; each decode's size is noted.
    const auto begun = std::make_shared<test::Semaphore>();
    const auto released = std::make_shared<test::Semaphore>();
    const auto release = qScopeGuard([released] { released->release(1000); });
    const auto sizes = std::make_shared<QList<int>>();
    const auto sizesLock = std::make_shared<std::mutex>();
    const QString photoName = QFileInfo(photo.filePath).fileName();
    view.imageLoader().decoder = [=](const QString &path, int maxPixelSize, const TopRows &top,
                                     const CancellationToken &cancellation) {
        if (path.endsWith(photoName)) {
            {
                const std::lock_guard locked(*sizesLock);
                sizes->append(maxPixelSize);
            }
            if (maxPixelSize > 0) {
                begun->release();
                released->tryAcquire(1, 60s);
            }
        }
        return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
    };
    press(Qt::Key_Right);
    ASSERT_EQ(shownID(), photo.id);
    ASSERT_TRUE(begun->tryAcquire(1, 30s));

    if (GetParam().magnification == EarlyMagnification::zoomKeys) {
        for (int step = 0; step < 9; ++step)
            press(Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_GT(view.currentZoom(), 7);
    } else {
        // The frame grows to the photo's own pixels, past those the held decode reads.
        const int before = view.imageView().width();
        controller->resize(QSize(1500, 1100));
        ASSERT_TRUE(test::waitUntil([&view] { return view.imageView().width() == 1200; }))
            << before << " → " << view.imageView().width();
    }
    EXPECT_EQ(view.currentPicture().quality, PreviewPicture::Quality::thumbnail);
    released->release();

    EXPECT_TRUE(test::waitUntil(
        [&view] { return view.currentPicture().quality == PreviewPicture::Quality::full; }, 30s))
        << "still " << view.imageView().image().width() << " pixels wide";
    EXPECT_EQ(view.imageView().image().size(), QSize(1200, 900));
    PreviewImageLoader::decodeThreads().waitForDone();
    const std::lock_guard locked(*sizesLock);
    ASSERT_EQ(sizes->size(), 2);
    EXPECT_GT(sizes->at(0), 0);
    EXPECT_LT(sizes->at(0), 1200);
    EXPECT_EQ(sizes->at(1), 0) << "the whole file after the fitted picture, each once";
}

INSTANTIATE_TEST_SUITE_P(
    Magnifications, PreviewEarlyMagnificationTest,
    ::testing::Values(EarlyMagnificationCase{"zoom_keys", EarlyMagnification::zoomKeys},
                      EarlyMagnificationCase{"wider_window", EarlyMagnification::widerWindow}),
    [](const auto &info) { return std::string(info.param.name); });

// Other work holds every thread of the shared pool (the grid's thumbnails after a fast scroll, say): the
// next picture's decode starts at once on the preview's own threads instead of queueing behind it.
TEST_F(PreviewViewTest, the_next_pictures_decode_starts_at_once_while_the_shared_pool_is_busy) {
    addAsset("First", QSize(1200, 800));
    addAsset("Second", QSize(1200, 800));
    showController();
    const QList<Uuid> order = gridOrder();
    pressReturnOn(order[0]);
    ASSERT_TRUE(controller->isPreviewMode());
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return isSharp(view); }, 30s));
    finishFade();

    // Each thread of the shared pool is held until the decode has started, or for 20 s at most.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    const auto decodeStarted = std::make_shared<test::Semaphore>();
    const auto freePool = qScopeGuard([decodeStarted] { decodeStarted->release(1000); });
    const auto holding = std::make_shared<test::Semaphore>();
    const auto heldTooLong = std::make_shared<std::atomic<int>>(0);
    for (int thread = 0; thread < threads; ++thread) {
        test::startOnPool(pool, [decodeStarted, holding, heldTooLong] {
            holding->release();
            if (!decodeStarted->tryAcquire(1, 20s))
                ++*heldTooLong;
        });
    }
    ASSERT_TRUE(holding->tryAcquire(threads, 20s));
    view.imageLoader().decoder = [decodeStarted, threads](const QString &path, int maxPixelSize, const TopRows &top,
                                                          const CancellationToken &cancellation) {
        decodeStarted->release(threads);
        return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
    };
    press(Qt::Key_Right);
    EXPECT_TRUE(test::waitUntil([&] { return shownID() == order[1] && isSharp(view); }, 30s));
    pool.waitForDone();
    EXPECT_EQ(*heldTooLong, 0) << "the decode waited for the shared pool";
}

// Stepping on quickly while decodes run: one queued for an asset already left is never read, so the
// newest waits for no picture nobody will see.
TEST_F(PreviewViewTest, a_decode_queued_for_an_asset_already_left_is_skipped) {
    QList<Asset> assets;
    for (const char *name : {"First", "Second", "Third", "Fourth"})
        assets.append(addAsset(QString::fromLatin1(name), QSize(640, 480)));
    showController();
    controller->enterPreviewMode(assets[0].id, PreviewOrigin::grid);
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return !view.imageLoader().isDecoding(); }));
    // The first two decodes hold both of the preview's threads until released.
    const auto gate = std::make_shared<test::Semaphore>();
    const auto open = qScopeGuard([gate] { gate->release(1000); });
    const auto holding = std::make_shared<test::Semaphore>();
    const auto decoded = std::make_shared<QStringList>();
    const auto decodedLock = std::make_shared<std::mutex>();
    const QStringList held{QFileInfo(assets[0].filePath).fileName(),
                           QFileInfo(assets[1].filePath).fileName()};
    view.imageLoader().decoder = [gate, holding, decoded, decodedLock, held](
                                     const QString &path, int maxPixelSize, const TopRows &top,
                                     const CancellationToken &cancellation) {
        {
            const std::lock_guard locked(*decodedLock);
            decoded->append(QFileInfo(path).fileName());
        }
        if (held.contains(QFileInfo(path).fileName())) {
            holding->release();
            gate->tryAcquire(1, 60s);
        }
        return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
    };
    // Each held decode has begun before the next asset is shown, or it would be skipped in its turn.
    view.showAsset(assets[0]);
    ASSERT_TRUE(holding->tryAcquire(1, 20s));
    view.showAsset(assets[1]);
    ASSERT_TRUE(holding->tryAcquire(1, 20s));
    view.showAsset(assets[2]);
    view.showAsset(assets[3]);
    gate->release(2);
    ASSERT_TRUE(test::waitUntil(
        [&view] { return view.currentPicture().quality != PreviewPicture::Quality::thumbnail; }, 30s));
    PreviewImageLoader::decodeThreads().waitForDone();
    const std::lock_guard locked(*decodedLock);
    EXPECT_FALSE(decoded->contains(QFileInfo(assets[2].filePath).fileName()))
        << decoded->join(u' ').toStdString();
    EXPECT_TRUE(decoded->contains(QFileInfo(assets[3].filePath).fileName()))
        << decoded->join(u' ').toStdString();
    EXPECT_EQ(view.currentAsset()->id, assets[3].id);
}

TEST_F(PreviewViewTest, a_tall_screenshot_keeps_its_frame_from_the_thumbnail_to_the_sharp_picture) {
    // A page screenshot: its thumbnail shows only the top of it, square.
    const QSize pixels(1000, 10000);
    const Asset asset = addAsset("Page", pixels);
    QImage page(pixels, QImage::Format_RGB32);
    page.fill(QColor(60, 120, 200));
    ASSERT_TRUE(page.save(manager->assetFileURL(asset)->toLocalFile()));
    const QString thumbnail = QDir(manager->thumbnailsDirectory()->toLocalFile()).filePath(asset.id.toString() + ".jpg");
    ASSERT_TRUE(page.copy(0, 0, 1000, 1000).scaled(400, 400).save(thumbnail));
    cache.removeAll();
    showController();
    controller->enterPreviewMode(asset.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return !view.imageView().image().isNull(); }, 10s));
    const QRect first = view.imageView().geometry();
    EXPECT_EQ(view.currentPicture().naturalSize, pixels);
    ASSERT_TRUE(test::waitUntil([&view] { return view.currentPicture().quality != PreviewPicture::Quality::thumbnail; }, 10s));
    EXPECT_EQ(view.imageView().geometry(), first);
}

// A page far taller than the view: its top shows sharp, as far down as the view reaches, while the rest is
// still read; then the whole page takes its place in the same frame.
TEST_F(PreviewViewTest, a_tall_pages_top_shows_sharp_before_the_rest_is_read) {
    const QSize pixels(1000, 10000);
    const Asset asset = addAsset("Page", pixels);
    ASSERT_TRUE(writePage(manager->assetFileURL(asset)->toLocalFile(), pixels));
    showController();
    controller->enterPreviewMode(asset.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return !view.imageLoader().isDecoding(); }));
    // The decode pauses once it has handed its top over, until the test has looked.
    const auto looked = std::make_shared<test::Semaphore>();
    const auto resume = qScopeGuard([looked] { looked->release(1000); });
    view.imageLoader().decoder = [looked](const QString &path, int maxPixelSize, const TopRows &top,
                                          const CancellationToken &cancellation) {
        const TopRows pausing{top.rows, [looked, ready = top.ready](const QImage &upper) {
                                  ready(upper);
                                  looked->tryAcquire(1, 20s);
                              }};
        return ImageDecoder::decode(path, maxPixelSize, pausing, cancellation);
    };
    view.showAsset(asset);

    ASSERT_TRUE(test::waitUntil([&view] { return view.currentPicture().quality == PreviewPicture::Quality::top; }));
    const double ratio = view.devicePixelRatioF();
    const QImage top = view.imageView().image();
    EXPECT_EQ(view.currentPicture().naturalSize, pixels);
    EXPECT_EQ(top.width(), qRound(view.imageView().width() * ratio)) << "sharp across the frame";
    EXPECT_GE(top.height(), int(view.height() * ratio)) << "as far down as the view reaches";
    EXPECT_LT(top.height(), int(view.imageView().height() * ratio)) << "not the whole page yet";
    const QRect frame = view.imageView().geometry();
    looked->release();

    ASSERT_TRUE(test::waitUntil([&view] { return view.currentPicture().quality == PreviewPicture::Quality::reduced; }));
    const QImage whole = view.imageView().image();
    EXPECT_EQ(whole.size(), view.imageView().size() * ratio);
    EXPECT_EQ(whole.copy(0, 0, top.width(), top.height()), top);
    EXPECT_EQ(view.imageView().geometry(), frame);
}

TEST_F(PreviewViewTest, zoom_keys_step_by_a_quarter_within_one_and_ten_and_are_taken_at_the_limits) {
    const Asset asset = addAsset("Picture", QSize(1200, 800));
    showController();
    PreviewContentView &view = open(asset);
    const double thumbnailSize = controller->thumbnailSize();
    for (double expected : {1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125}) {
        press(Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(view.currentZoom(), expected);
    }
    EXPECT_DOUBLE_EQ(controller->toolbarView().previewZoomSlider().value(), 3.0517578125);
    EXPECT_GT(view.scrollView().horizontalScrollBar()->maximum(), 0);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 1);

    // At the limits the keys are still taken: the grid's own Ctrl+= and Ctrl+- never see them.
    press(Qt::Key_Minus, Qt::ControlModifier);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 1);
    view.setZoom(10);
    press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 10);
    EXPECT_DOUBLE_EQ(controller->thumbnailSize(), thumbnailSize);
}

TEST_F(PreviewViewTest, ctrl_scroll_zooms_by_its_delta_and_plain_scrolling_scrolls) {
    const Asset asset = addAsset("Picture", QSize(1200, 800));
    showController();
    PreviewContentView &view = open(asset);
    view.setZoom(2);
    wheel(view, 10, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 2.2);
    wheel(view, -200, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 1);
    wheel(view, 100000, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 10);

    QScrollBar &vertical = *view.scrollView().verticalScrollBar();
    vertical.setValue(vertical.maximum() / 2);
    const int before = vertical.value();
    wheel(view, -120, Qt::NoModifier);
    EXPECT_GT(vertical.value(), before);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 10);
}

TEST_F(PreviewViewTest, space_drag_pans_the_picture_within_its_edges) {
    const Asset asset = addAsset("Picture", QSize(1200, 800));
    showController();
    PreviewContentView &view = open(asset);
    view.setZoom(3);
    QScrollBar &horizontal = *view.scrollView().horizontalScrollBar();
    QScrollBar &vertical = *view.scrollView().verticalScrollBar();
    const QPoint start(horizontal.value(), vertical.value());

    QTest::keyPress(controller->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(view.isSpacePressed);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    QWidget &surface = *view.scrollView().viewport();
    const QPoint from = surface.rect().center();
    QTest::mousePress(&surface, Qt::LeftButton, {}, from);
    EXPECT_TRUE(view.isPanning());
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&surface, from + QPoint(-40, -30));
    EXPECT_EQ(QPoint(horizontal.value(), vertical.value()), start + QPoint(40, 30)); // the picture follows the hand
    QTest::mouseMove(&surface, from + QPoint(100000, 100000));
    EXPECT_EQ(QPoint(horizontal.value(), vertical.value()), QPoint(0, 0));
    QTest::keyRelease(controller->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(view.isPanning()); // until the mouse is released
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, from);
    EXPECT_FALSE(view.isPanning());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

// A decode the user has left stops where it is instead of running to its end: a huge picture's decode,
// left running, kept a core busy for seconds after the user had stepped past it.
enum class LeftDecode { tallPagesRest, zoomedWholeFile };
enum class Leaving { stepOn, close };

struct LeavingCase {
    const char *name;
    LeftDecode decode;
    Leaving leaving;
};

class PreviewLeftDecodeTest : public PreviewViewTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(PreviewLeftDecodeTest, stops_the_decode_of_an_asset_the_user_has_left) {
    const LeavingCase &leaving = GetParam();
    const Asset start = addAsset("Start", QSize(320, 200));
    Asset left;
    if (leaving.decode == LeftDecode::tallPagesRest) {
        // A page far taller than the view, read row by row: its top shows while the rest is read.
        const QSize pixels(1000, 10000);
        left = addAsset("Page", pixels);
        ASSERT_TRUE(writePage(manager->assetFileURL(left)->toLocalFile(), pixels));
    } else {
        // Wider than the view: zooming in reads the whole file with Qt's reader.
        left = addAsset("Photo", QSize(1200, 800));
    }
    showController();
    pressReturnOn(start.id);
    ASSERT_TRUE(controller->isPreviewMode());
    finishFade();
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return !view.imageLoader().isDecoding(); }));

    // The left asset's decode is held at its pause until the user has left, then goes on and tells how it
    // ended.
    const auto paused = std::make_shared<test::Semaphore>();
    const auto userLeft = std::make_shared<test::Semaphore>();
    const auto ended = std::make_shared<test::Semaphore>();
    const auto finishedPicture = std::make_shared<std::atomic<bool>>(false);
    const auto resume = qScopeGuard([userLeft] { userLeft->release(1000); });
    const QString leftName = QFileInfo(left.filePath).fileName();
    const bool pauseAtTop = leaving.decode == LeftDecode::tallPagesRest;
    view.imageLoader().decoder = [=](const QString &path, int maxPixelSize, const TopRows &top,
                                     const CancellationToken &cancellation) {
        const bool watched = path.endsWith(leftName) && (pauseAtTop ? maxPixelSize > 0 : maxPixelSize == 0);
        if (!watched)
            return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
        const auto pause = [paused, userLeft] {
            paused->release();
            userLeft->tryAcquire(1, 60s);
        };
        if (!pauseAtTop)
            pause(); // before the whole file's first read
        const TopRows pausing{top.rows, [pause, ready = top.ready](const QImage &upper) {
                                  ready(upper);
                                  pause();
                              }};
        Result<QImage> image = ImageDecoder::decode(path, maxPixelSize, pauseAtTop ? pausing : top, cancellation);
        *finishedPicture = image.ok();
        ended->release();
        return image;
    };

    press(Qt::Key_Right);
    ASSERT_EQ(shownID(), left.id);
    if (!pauseAtTop) {
        ASSERT_TRUE(test::waitUntil([&view] {
            return view.currentPicture().quality == PreviewPicture::Quality::reduced && !view.imageLoader().isDecoding();
        }));
        press(Qt::Key_Equal, Qt::ControlModifier);
    }
    ASSERT_TRUE(paused->tryAcquire(1, 30s));

    if (leaving.leaving == Leaving::stepOn) {
        press(Qt::Key_Right);
        EXPECT_EQ(shownID(), start.id);
    } else {
        press(Qt::Key_Escape);
        finishFade();
        EXPECT_FALSE(controller->isPreviewMode());
    }
    userLeft->release();
    ASSERT_TRUE(ended->tryAcquire(1, 60s));
    EXPECT_FALSE(*finishedPicture) << "the left asset's decode ran to its end";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PreviewLeftDecodeTest,
    ::testing::Values(LeavingCase{"tall_pages_rest_on_a_step", LeftDecode::tallPagesRest, Leaving::stepOn},
                      LeavingCase{"tall_pages_rest_on_closing", LeftDecode::tallPagesRest, Leaving::close},
                      LeavingCase{"zoomed_whole_file_on_a_step", LeftDecode::zoomedWholeFile, Leaving::stepOn},
                      LeavingCase{"zoomed_whole_file_on_closing", LeftDecode::zoomedWholeFile, Leaving::close}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreviewViewTest, a_stale_decode_never_replaces_the_picture_of_a_newer_asset) {
    const Asset first = addAsset("First", QSize(640, 480), FileType::image, QColor(200, 40, 40));
    const Asset second = addAsset("Second", QSize(300, 500), FileType::image, QColor(40, 200, 40));
    showController();
    controller->enterPreviewMode(first.id, PreviewOrigin::grid);
    PreviewContentView &view = *controller->previewContentView();
    // The first asset's decode waits until the second one has been shown and decoded.
    auto release = std::make_shared<test::Semaphore>();
    const QString firstName = QFileInfo(first.filePath).fileName();
    view.imageLoader().decoder = [release, firstName](const QString &path, int maxPixelSize, const TopRows &top,
                                                      const CancellationToken &cancellation) {
        if (path.endsWith(firstName))
            release->acquire();
        return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
    };
    view.showAsset(first);
    view.showAsset(second);
    ASSERT_TRUE(test::waitUntil([&view] { return view.currentPicture().quality != PreviewPicture::Quality::thumbnail; }));
    release->release(2);
    PreviewImageLoader::decodeThreads().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentAsset()->id, second.id);
    EXPECT_EQ(view.currentPicture().naturalSize, QSize(300, 500));
    EXPECT_EQ(view.imageView().image().pixelColor(5, 5), QColor(40, 200, 40));
}

// A 16-pixel symbolic icon: a dark square ring on nothing.
const QByteArray symbolicIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<path d='M2 2 L14 2 L14 14 L2 14 Z M5 5 L5 11 L11 11 L11 5 Z' "
    "fill='#2e3436' fill-rule='evenodd'/></svg>";

// A drawing has no pixels of its own: zoomed in to ten times, it is drawn again for the pixels shown
// (off the window's thread), not enlarged from its 16 pixels into blocks; and a drawing still on its way
// when the user steps to the next asset never replaces that asset's picture.
TEST_F(PreviewViewTest, a_drawing_zoomed_in_is_drawn_again_for_the_pixels_shown) {
    Asset icon = addDrawing(QStringLiteral("go-home-symbolic"), symbolicIcon);
    icon.width = 16;
    icon.height = 16;
    manager->updateAsset(icon);
    const Asset photo = addAsset("Photo", QSize(300, 500), FileType::image, QColor(40, 200, 40));
    showController();
    const auto zoomInFully = [this] {
        for (int step = 0; step < 11; ++step)
            press(Qt::Key_Equal, Qt::ControlModifier);
    };

    // Zoomed in while the preview's threads are busy, then stepped on: the drawing comes too late.
    PreviewContentView *view = &open(icon);
    {
        test::HeldThreadPool held(PreviewImageLoader::decodeThreads());
        zoomInFully();
        view->showAsset(photo);
    }
    ASSERT_TRUE(test::waitUntil(
        [view] { return view->currentPicture().quality != PreviewPicture::Quality::thumbnail; }));
    PreviewImageLoader::decodeThreads().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->currentPicture().naturalSize, QSize(300, 500));
    EXPECT_EQ(view->imageView().image().pixelColor(5, 5), QColor(40, 200, 40));

    view->showAsset(icon);
    ASSERT_TRUE(test::waitUntil([view] {
        return view->currentPicture().quality != PreviewPicture::Quality::thumbnail &&
               !view->imageLoader().isDecoding();
    }));
    zoomInFully();
    ASSERT_DOUBLE_EQ(view->currentZoom(), 10);
    const int shown =
        int(std::max(view->imageView().width(), view->imageView().height()) * view->devicePixelRatioF());
    ASSERT_GE(shown, 150);
    EXPECT_TRUE(test::waitUntil([&] {
        const QImage &image = view->imageView().image();
        return std::max(image.width(), image.height()) >= shown;
    })) << "the picture has "
        << view->imageView().image().width() << " pixels for " << shown;
}

// A drawing of 400 × 400, shown whole at first in the preview.
const QByteArray squareDrawing = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'/>";

// In place of the drawing process, a shell script that speaks its language: it reads the drawing, tells a
// size of 400 × 400 and draws at the size asked (transparent pixels), unless the shell code `instead`,
// run with the drawing's text in $document and the size asked in $width and $height, does otherwise.
class PreviewDrawingTest : public PreviewViewTest {
protected:
    QString writeStandIn(const QByteArray &instead) {
        const QString program = root.filePath(QStringLiteral("drawing-stand-in"));
        EXPECT_TRUE(writeBytes(program, "#!/bin/sh\nread length\ndocument=$(head -c \"$length\")\necho 400 400\n"
                                        "read width height\n" +
                                            instead + "\nhead -c $((width * height * 4)) /dev/zero\n"));
        EXPECT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        return program;
    }

    Asset addSquareDrawing(const QString &name) {
        Asset drawing = addDrawing(name, squareDrawing);
        drawing.width = 400;
        drawing.height = 400;
        manager->updateAsset(drawing);
        return drawing;
    }

    void zoomIn(int steps) {
        for (int step = 0; step < steps; ++step)
            press(Qt::Key_Equal, Qt::ControlModifier);
    }

    static int longSide(QSize size) { return std::max(size.width(), size.height()); }
    static int longSide(const QImage &image) { return longSide(image.size()); }
};

// Zoomed in on a drawing that takes long to draw, then stepped on to the next drawing and zoomed in there
// while the first one's drawing still runs: the step ends that drawing, its process too, and the next
// drawing is drawn for its zoom at once, not left blocky behind a picture nobody will see.
TEST_F(PreviewDrawingTest, a_step_on_ends_the_stale_drawing_and_the_next_one_is_drawn_for_its_zoom) {
    // A drawing marked "slow", drawn larger than any grid cell, writes its process's id and never ends: the
    // process sleeps in place of the script.
    const QString program = writeStandIn("if [ \"$width\" -gt 1000 ]; then case \"$document\" in *slow*) "
                                         "echo $$ >\"$0-slow\"; exec sleep 600;; esac; fi");
    const DrawingProcessTestSeam seam(program);
    const Asset one = addSquareDrawing(QStringLiteral("One"));
    const Asset other = addSquareDrawing(QStringLiteral("Other"));
    showController();
    const QList<Uuid> order = gridOrder();
    ASSERT_EQ(order.size(), 2);
    const Asset &slow = order[0] == one.id ? one : other;
    ASSERT_TRUE(writeBytes(manager->assetFileURL(slow)->toLocalFile(),
                           "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'><!-- slow --></svg>"));

    PreviewContentView &view = open(slow);
    zoomIn(5); // 400 × 1.25^5: 1,220 pixels
    ASSERT_TRUE(test::waitUntil([&program] { return QFile::exists(program + QStringLiteral("-slow")); }));
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] {
        return shownID() == order[1] && view.currentPicture().quality != PreviewPicture::Quality::thumbnail &&
               !view.imageLoader().isDecoding();
    }));
    zoomIn(1);

    const int shown = int(longSide(view.imageView().size()) * view.devicePixelRatioF());
    ASSERT_GT(shown, longSide(view.currentPicture().naturalSize));
    EXPECT_TRUE(test::waitUntil([&] { return longSide(view.imageView().image()) >= shown; }))
        << "the picture has " << longSide(view.imageView().image()) << " pixels for " << shown;
    EXPECT_TRUE(test::waitUntil([] { return test::childProcessesRunning(QStringLiteral("sleep")).isEmpty(); }))
        << "the stale drawing's process still runs";
}

// A heavy illustration zoomed in to ten times: its drawing at the size asked is stopped at its limit of
// processor time, and the picture is drawn at a smaller size the limit allows rather than staying as it was.
TEST_F(PreviewDrawingTest, a_zoom_past_what_the_drawings_limits_allow_still_sharpens_the_picture) {
    // With more than 2,000 × 2,000 pixels the drawing spends processor time until it is stopped.
    constexpr int affordableSide = 2000;
    const QString program =
        writeStandIn("if [ $((width * height)) -gt 4000000 ]; then while :; do :; done; fi");
    const DrawingProcessTestSeam seam(program, {250ms, DrawingProcess::limits.wallClock});
    const Asset drawing = addSquareDrawing(QStringLiteral("Illustration"));
    showController();
    PreviewContentView &view = open(drawing);

    zoomIn(11);

    ASSERT_DOUBLE_EQ(view.currentZoom(), 10);
    EXPECT_TRUE(test::waitUntil([&] { return longSide(view.imageView().image()) > affordableSide / M_SQRT2; }))
        << "the picture has " << longSide(view.imageView().image()) << " pixels";
    EXPECT_LE(longSide(view.imageView().image()), affordableSide);
}

// A drawing whose first picture took long: zoomed in to ten times, it is drawn at once at the size that
// cost says its limits afford, not first at larger sizes that each spend the drawing's whole processor time
// before they are refused.
TEST_F(PreviewDrawingTest, a_zoom_is_drawn_at_the_size_the_first_pictures_cost_affords) {
    // Each picture takes two seconds on the wall clock; one larger than the side those two seconds say half
    // the drawing's processor time affords (2,289 pixels for 20 s, more in a build whose tool slows the
    // drawing and whose limits allow for it), by a twentieth, spends processor time until it is stopped,
    // and says so.
    const double budget = std::chrono::duration<double>(DrawingProcess::limits.processorTime).count() / 2;
    const int tooLarge = int(1024 * std::sqrt(budget / 2) * 1.05);
    const QString program = writeStandIn(
        QByteArrayLiteral("if [ $((width * height)) -gt ") + QByteArray::number(qint64(tooLarge) * tooLarge) +
        " ]; then echo \"$width\" >>\"$0-refused\"; while :; do :; done; fi; sleep 2");
    const DrawingProcessTestSeam seam(program, {2s, DrawingProcess::limits.wallClock});
    const Asset drawing = addSquareDrawing(QStringLiteral("Illustration"));
    showController();
    PreviewContentView &view = open(drawing);
    ASSERT_TRUE(test::waitUntil([&] {
        return view.currentPicture().quality != PreviewPicture::Quality::thumbnail && !view.imageLoader().isDecoding();
    }, 30s));

    zoomIn(11);

    EXPECT_TRUE(test::waitUntil(
        [&] { return longSide(view.imageView().image()) > 400 && !view.imageLoader().isDrawingAgain(); }, 60s))
        << "the picture has " << longSide(view.imageView().image()) << " pixels";
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("-refused")))
        << "drawn at a size the first picture's cost said was too large";
}

TEST_F(PreviewViewTest, a_file_outside_the_library_or_unreadable_shows_a_message_and_no_picture) {
    Asset escaping = addAsset("Escaping", QSize(200, 100));
    showController();
    // A stored path that leads out of the Assets folder, to a real picture there.
    const QString outside = root.filePath("outside.png");
    ASSERT_TRUE(flatImage(QSize(50, 50), Qt::red).save(outside));
    escaping.filePath = QStringLiteral("../../../outside.png");
    cache.removeAll();
    controller->enterPreviewMode(escaping.id, PreviewOrigin::grid);
    PreviewContentView &view = *controller->previewContentView();
    view.showAsset(escaping);
    EXPECT_FALSE(view.errorText().isEmpty());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_NE(view.currentPicture().image.size(), QSize(50, 50));

    // A file that is not a picture: the thumbnail stays, and nothing divides by an empty size.
    const Asset broken = addAsset("Broken", QSize(200, 100));
    ASSERT_TRUE(writeBytes(manager->assetFileURL(broken)->toLocalFile(), "not an image"));
    cache.removeAll();
    QDir(manager->thumbnailsDirectory()->toLocalFile()).remove(broken.id.toString() + ".jpg");
    view.showAsset(broken);
    ASSERT_TRUE(test::waitUntil([&view] { return !view.errorText().isEmpty(); }));
    // A sentence for the user, not the reader's message for a developer with the file's path in it.
    EXPECT_EQ(view.errorText(), QStringLiteral("This picture cannot be shown. Its file may be damaged, or in a "
                                               "format that is not supported."));
    EXPECT_TRUE(view.currentPicture().naturalSize.isEmpty());
    view.setZoom(2); // lays out nothing, and does not fail
    EXPECT_DOUBLE_EQ(view.currentZoom(), 2);
}

// For a person to look at: a file that no reader takes, said in the view in light and dark, at the window's
// smallest size.
TEST_F(PreviewViewTest, an_unreadable_picture_is_said_in_light_and_dark) {
    const Asset broken = addAsset("Broken", QSize(200, 100));
    ASSERT_TRUE(writeBytes(manager->assetFileURL(broken)->toLocalFile(), "not an image"));
    showController(QSize(800, 600));
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        controller->enterPreviewMode(broken.id, PreviewOrigin::grid);
        finishFade();
        PreviewContentView &view = *controller->previewContentView();
        ASSERT_TRUE(test::waitUntil([&view] { return !view.errorText().isEmpty(); }));
        controller->grab().save(QDir::temp().filePath(
            QStringLiteral("tarvel-preview-unreadable-%1.png").arg(dark ? "dark" : "light")));
        controller->exitPreviewMode();
        finishFade();
    }
    Appearance::shared().setMode(AppearanceMode::system);
}

class PreviewVideoTest : public PreviewViewTest {
protected:
    void SetUp() override {
        PreviewViewTest::SetUp();
        if (ffmpegProgram().isEmpty())
            SKIP_WITHOUT_TOOL("the ffmpeg tool, to make a video");
    }

    Asset addVideo(const QString &name) {
        Asset video = addAsset(name, QSize(320, 180), FileType::video);
        const QString file = manager->assetFileURL(video)->toLocalFile();
        EXPECT_TRUE(writeTestVideo(file, QStringLiteral("testsrc=size=320x180:rate=25:duration=1")));
        return video;
    }

    // A new one-second video shown in the preview, its player made.
    PreviewContentView &previewNewVideo() {
        const Asset video = addVideo("Clip");
        showController();
        controller->enterPreviewMode(video.id, PreviewOrigin::grid);
        finishFade();
        PreviewContentView &view = *controller->previewContentView();
        EXPECT_NE(view.player(), nullptr);
        return view;
    }
};

TEST_F(PreviewVideoTest, a_video_plays_in_a_loop_zooms_and_space_pauses_it) {
    PreviewContentView &view = previewNewVideo();
    ASSERT_NE(view.player(), nullptr);
    bool reachedItsEnd = false;
    QObject::connect(&view.player()->player(), &VideoPlayer::mediaEnded, &view, [&] { reachedItsEnd = true; });
    ASSERT_TRUE(test::waitUntil([&view] { return !view.currentPicture().image.isNull(); }, 30s)) << view.errorText().toStdString();
    EXPECT_TRUE(view.playButton().isVisible());
    // It starts again at its end. Told by the end's signal rather than by sampling the position, which a
    // busy machine may sample too seldom to see the short moment after the restart.
    ASSERT_TRUE(test::waitUntil([&] { return reachedItsEnd; }, 30s));
    ASSERT_TRUE(test::waitUntil([&view] { return view.player()->isPlaying(); }, 30s));

    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 1.25);
    press(Qt::Key_Space);
    EXPECT_FALSE(view.player()->isPlaying());
    EXPECT_FALSE(view.isSpacePressed); // Space plays and pauses a video: no pan mode
    press(Qt::Key_Space);
    EXPECT_TRUE(view.player()->isPlaying());
}

// A one-second loop stops for a moment at its end before it starts again; Space pressed then pauses it,
// as it would a moment earlier or later, rather than starting it over.
TEST_F(PreviewVideoTest, space_at_the_loops_seam_pauses_the_video) {
    PreviewContentView &view = previewNewVideo();
    ASSERT_NE(view.player(), nullptr);
    VideoPlayer &engine = view.player()->player();
    bool startedPlaying = false;
    std::optional<bool> playingAtTheSeam;
    bool reachedItsEnd = false;
    QObject::connect(&engine, &VideoPlayer::playingChanged, &view, [&](bool playing) {
        if (playing) {
            startedPlaying = true;
        } else if (startedPlaying && !playingAtTheSeam) {
            playingAtTheSeam = view.player()->isPlaying();
            press(Qt::Key_Space);
        }
    });
    QObject::connect(&engine, &VideoPlayer::mediaEnded, &view, [&] { reachedItsEnd = true; });
    ASSERT_TRUE(test::waitUntil([&] { return reachedItsEnd && playingAtTheSeam; }, 30s)) << view.errorText().toStdString();
    EXPECT_TRUE(*playingAtTheSeam);
    EXPECT_FALSE(view.player()->isPlaying());
    press(Qt::Key_Space);
    EXPECT_TRUE(view.player()->isPlaying());
    ASSERT_TRUE(test::waitUntil([&engine] { return engine.isPlaying(); }, 30s));
}

// The player's own reason ("Could not determine type of stream.") is for a developer; the view says in a
// sentence what the user needs to know.
TEST_F(PreviewVideoTest, a_video_the_player_refuses_says_so_in_a_sentence_in_the_view) {
    Asset broken = addAsset("Broken", QSize(320, 180), FileType::video);
    ASSERT_TRUE(writeBytes(manager->assetFileURL(broken)->toLocalFile(), QByteArray(4096, 'x')));
    showController();
    controller->enterPreviewMode(broken.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView &view = *controller->previewContentView();
    ASSERT_TRUE(test::waitUntil([&view] { return !view.errorText().isEmpty(); }, 30s));
    EXPECT_EQ(view.errorText(), QStringLiteral("This video cannot be played. Its file may be damaged, or in a "
                                               "format that is not supported."));
    EXPECT_FALSE(view.playButton().isVisible()); // a failed video is not shown as playing
}

// Return on a video's cell shows its poster frame (its thumbnail, which the grid shows) at once, in the
// place of the video's frames, as a picture's preview shows its thumbnail; then the frames replace it.
// The preview showed nothing until the player's first frame, 261 to 1,010 ms after Return.
TEST_F(PreviewVideoTest, return_on_a_video_shows_its_poster_frame_at_once_while_it_starts_playing) {
    const Asset video = addVideo("Clip");
    showController();
    const QString posterKey = ThumbnailLoader::cacheKey(video.id, false, 0, false);
    ASSERT_TRUE(test::waitUntil([&] { return cache.image(posterKey).has_value(); }));

    pressReturnOn(video.id);

    PreviewContentView *view = controller->previewContentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentPicture().quality, PreviewPicture::Quality::thumbnail);
    EXPECT_EQ(view->currentPicture().image, *cache.image(posterKey));
    EXPECT_EQ(view->currentPicture().naturalSize, QSize(320, 180));
    const QRect posterFrame = view->imageView().geometry();
    EXPECT_FALSE(posterFrame.isEmpty());
    ASSERT_TRUE(test::waitUntil(
        [view] {
            return view->currentPicture().quality == PreviewPicture::Quality::full ||
                   !view->errorText().isEmpty();
        },
        30s));
    EXPECT_EQ(view->errorText(), QString());
    EXPECT_EQ(view->imageView().geometry(), posterFrame); // the video takes the poster frame's place
}

// A video larger than the view reaches it at the size it is drawn at, made so off the main thread, and
// keeps its own size for the layout: each 1280 x 720 frame was scaled on the main thread as it was painted.
TEST_F(PreviewVideoTest, a_video_larger_than_the_view_arrives_at_the_size_it_is_drawn_at) {
    Asset video = addAsset("Wide", QSize(1280, 720), FileType::video);
    ASSERT_TRUE(writeTestVideo(manager->assetFileURL(video)->toLocalFile(),
                               QStringLiteral("testsrc=size=1280x720:rate=25:duration=1")));
    showController(QSize(900, 640));
    controller->enterPreviewMode(video.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView &view = *controller->previewContentView();

    ASSERT_TRUE(test::waitUntil(
        [&view] {
            return view.currentPicture().quality == PreviewPicture::Quality::full ||
                   !view.errorText().isEmpty();
        },
        30s));
    ASSERT_EQ(view.errorText(), QString());
    const QSize drawn = (QSizeF(view.imageView().size()) * view.devicePixelRatioF()).toSize();
    EXPECT_LT(drawn.width(), 1280);
    EXPECT_EQ(view.currentPicture().image.size(), drawn);
    EXPECT_EQ(view.currentPicture().naturalSize, QSize(1280, 720));
}

// Pictures for a person to look at: an image and a video in light and dark.
TEST_F(PreviewVideoTest, looks_right_in_light_and_dark) {
    const Asset picture = addAsset("Picture", QSize(1200, 800), FileType::image, QColor(220, 120, 60));
    const Asset video = addVideo("Clip");
    showController(QSize(900, 600));
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const Asset &asset : {picture, video}) {
            controller->enterPreviewMode(asset.id, PreviewOrigin::grid);
            finishFade();
            PreviewContentView &view = *controller->previewContentView();
            ASSERT_TRUE(test::waitUntil([&view] { return !view.currentPicture().image.isNull(); }, 30s));
            controller->grab().save(QDir::temp().filePath(QStringLiteral("tarvel-preview-%1-%2.png")
                                                              .arg(asset.fileType == FileType::video ? "video" : "image",
                                                                   dark ? "dark" : "light")));
            controller->exitPreviewMode();
            finishFade();
        }
    }
    Appearance::shared().setMode(AppearanceMode::system);
}

} // namespace
} // namespace tarvel::test
