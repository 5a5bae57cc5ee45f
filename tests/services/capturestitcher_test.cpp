/*
 * Checks how full-page screenshot frames become one image, first by calling the stitcher directly,
 * then through the inbox that collects frames, and last over HTTP through the bridge in front of
 * that inbox. Synthetic pages with a known colour in each row, and a reference painter, give the
 * expected pixels. Frames travel as base64 PNG with a group, an index, a scroll offset in points
 * and a pixel ratio. In the inbox tests the frame that completes a group sets off the stitch, and
 * the page then goes to a fake importer. Time moves by a manual clock, and a gate can hold a
 * stitch open while other captures are sent.
 */
#include "services/capturestitcher.h"

#include "capturetestsupport.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "support/hostiledrawings.h"
#include "support/qtprinters.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "support/semaphore.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// PNG is lossless, alpha included, so the tests can compare decoded pixels for exact equality.
QString pngBase64(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return QString::fromLatin1(bytes.toBase64());
}

// Each row of the page has its own colour, so a row painted from the wrong frame or place shows.
QRgb pageRow(int row) {
    // The three channels repeat after 251, 253 and 255 rows, so no two rows of the 120-row test
    // page match. Row 0 is (0, 0, 255), row 40 is (40, 27, 215) and row 70 is (70, 237, 185).
    // Changing a modulus needs care: rows that share a colour would hide a misplaced frame.
    return qRgb(row % 251, (row * 7) % 253, 255 - row % 255);
}

// The part of a 40-pixel-wide page that a frame starting at page row `top` shows.
QImage frameOfPage(int top, int height) {
    // ARGB32 lets setPixel store the colour exactly as pageRow gives it, with no rounding from a
    // conversion.
    QImage image(40, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, pageRow(top + y));
    return image;
}

// Offsets and the page height are in points, while the image is in pixels: at ratio 2 a scrollY of
// 35 puts the frame's first row at page row 70. The capture id comes from the index alone, so
// frames of different groups share ids unless the caller sets another.
WebCapturePayload frame(qint64 index, double scrollY, const QImage &image,
                        const QString &group = QStringLiteral("g")) {
    WebCapturePayload payload = capturePayload(QStringLiteral("frame-%1").arg(index), pngBase64(image));
    payload.captureType = WebCaptureType::fullpageScreenshot;
    payload.pageURL = QStringLiteral("https://example.com/long");
    WebCaptureClientMeta meta;
    meta.stitchGroup = group;
    meta.stitchIndex = index;
    // A page of three frames is the default; tests that send a two-frame group through the inbox
    // must lower it, or the group never completes. Direct calls to the stitcher may pass fewer
    // frames than this states.
    meta.stitchTotal = 3;
    meta.stitchScrollY = scrollY;
    meta.stitchDPR = 2;
    meta.stitchTotalHeight = 60; // 120 pixels at 2 pixels a point
    meta.extensionVersion = QStringLiteral("1.0");
    payload.clientMeta = meta;
    return payload;
}

// The first frame of a page 16384 pixels wide whose height asks for a canvas of `height` pixels: a few
// hundred bytes of PNG.
WebCapturePayload wideFirstFrame(double height) {
    // The height is given in pixels and halved into points for the ratio of 2: 16384 becomes 8192
    // points. With the width of 16384 that asks for 268,435,456 pixels, or 1 GiB at four bytes
    // each, while the frame itself has two rows.
    QImage image(16384, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    WebCapturePayload first = frame(0, 0, image);
    first.clientMeta->stitchTotalHeight = height / 2;
    first.clientMeta->stitchTotal = 2;
    return first;
}

using Stitch = std::function<Result<WebCapturePayload>(const QList<WebCapturePayload> &)>;

// Holds a stitch until the test releases it, as a tall page holds its stitch for seconds.
struct StitchGate {
    // Signalled by the stitch as it begins. Tests look at its count without taking the permit, so
    // the check can be polled.
    test::Semaphore entered;
    // One permit lets one waiting stitch go on.
    test::Semaphore released;
};

// Stitches once `gate` is released; bounded, so an inbox that waits for the stitch fails the test
// instead of hanging it.
Stitch gatedStitch(std::shared_ptr<StitchGate> gate) {
    // The gate is captured by shared pointer, so the semaphores live as long as any copy of the
    // returned function.
    return [gate](const QList<WebCapturePayload> &frames) {
        gate->entered.release();
        // The result is ignored: after 20 seconds without a permit the stitch goes ahead anyway.
        // Waits meant to prove that the inbox is not blocked must therefore be shorter than this.
        gate->released.tryAcquire(1, std::chrono::seconds(20));
        return CaptureStitcher::stitch(frames);
    };
}

// Three frames of 50 rows at scroll offsets 0, 20 and 35 points (rows 0, 40 and 70).
QList<WebCapturePayload> threeFrames() {
    // Listed as 2, 0, 1 so that a stitcher trusting the order of arrival would fail. The frames
    // cover rows 0–49, 40–89 and 70–119, which gives overlaps of 10 and 20 rows and a page of
    // exactly 120.
    return {frame(2, 35, frameOfPage(70, 50)), frame(0, 0, frameOfPage(0, 50)),
            frame(1, 20, frameOfPage(40, 50))};
}

} // namespace

TEST(CaptureStitcher, three_frames_make_the_page_row_for_row) {
    const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(threeFrames());
    ASSERT_TRUE(stitched.ok()) << stitched.error().toStdString();
    const std::optional<QImage> page = CaptureStitcher::decodeFrameImage(stitched->blobBase64);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), QSize(40, 120));
    // A row has one colour throughout, so four columns (0, 13, 26 and 39) are enough, both edges
    // among them.
    for (int y = 0; y < page->height(); ++y)
        for (int x = 0; x < page->width(); x += 13)
            ASSERT_EQ(page->pixel(x, y), pageRow(y)) << "row " << y << " column " << x;

    EXPECT_EQ(stitched->captureType, WebCaptureType::fullpageScreenshot);
    EXPECT_EQ(stitched->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(stitched->width, 40);
    EXPECT_EQ(stitched->height, 120);
    EXPECT_EQ(stitched->pageURL, QStringLiteral("https://example.com/long"));
    // The page gets an id of its own in UUID form, not that of one of its frames, which read
    // "frame-0" and so on.
    EXPECT_TRUE(Uuid::parse(stitched->captureID).has_value());
    ASSERT_TRUE(stitched->clientMeta.has_value());
    EXPECT_EQ(stitched->clientMeta->captureMethod, QStringLiteral("fullpage_stitch_combined"));
    EXPECT_EQ(stitched->clientMeta->extensionVersion, QStringLiteral("1.0"));
    EXPECT_FALSE(stitched->clientMeta->stitchGroup.has_value());
}

// One frame fills rows 0–49 of a 120-row canvas, so row 100 must keep the canvas's transparent
// background. It also shows that the stitcher accepts fewer frames than stitchTotal states.
TEST(CaptureStitcher, rows_no_frame_covers_are_transparent) {
    QList<WebCapturePayload> frames{frame(0, 0, frameOfPage(0, 50))};
    const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
    ASSERT_TRUE(stitched.ok());
    const std::optional<QImage> page = CaptureStitcher::decodeFrameImage(stitched->blobBase64);
    EXPECT_EQ(qAlpha(page->pixel(5, 100)), 0);
}

TEST(CaptureStitcher, refuses_what_it_cannot_stitch) {
    // Starts from a frame that stitches and changes its meta alone, so a refusal can come from
    // nothing but that change.
    const auto withMeta = [](const std::function<void(WebCaptureClientMeta &)> &change) {
        WebCapturePayload first = frame(0, 0, frameOfPage(0, 50));
        change(*first.clientMeta);
        return QList<WebCapturePayload>{first};
    };
    // The application lets its image reader allocate up to 1 GB; at Qt's default this frame would be
    // refused by the reader itself.
    const int readerLimit = QImageReader::allocationLimit();
    // The limit is in megabytes and holds for the whole process, so it has to be put back for the
    // tests that run afterwards.
    QImageReader::setAllocationLimit(1024);
    // A guard is used because a failed ASSERT returns from the test early and would skip a plain
    // call at the end.
    const auto restoreLimit = qScopeGuard([readerLimit] { QImageReader::setAllocationLimit(readerLimit); });
    // 147,456,000 pixels. At one bit each they take about 18 MB here, and a single colour
    // compresses to a small PNG, so the test stays cheap while the header states the full size.
    QImage blank(16384, 9000, QImage::Format_Mono);
    blank.fill(0);
    const WebCapturePayload oversizedFrame = frame(0, 0, blank);
    // Its meta stays valid, so the refusal must come from the image content.
    WebCapturePayload undecodable = frame(0, 0, frameOfPage(0, 50));
    undecodable.blobBase64 = QStringLiteral("bm90IGFuIGltYWdl");
    // Each case pairs the frames with the start of the expected error. The stated canvas sizes are
    // in pixels: 40000 points at ratio 2 become the 80000 in the message, beside the 40 columns of
    // the first frame.
    const QList<std::pair<QList<WebCapturePayload>, QString>> cases{
        {{}, "Failed to decode capture content"},
        {{undecodable}, "Failed to decode capture content"},
        {withMeta([](WebCaptureClientMeta &meta) { meta.stitchTotalHeight.reset(); }),
         "Missing stitchTotalHeight"},
        {withMeta([](WebCaptureClientMeta &meta) { meta.stitchTotalHeight = 0; }),
         "Missing stitchTotalHeight"},
        {withMeta([](WebCaptureClientMeta &meta) { meta.stitchTotalHeight = 40000; }),
         QString::fromUtf8("Failed to create stitch canvas (40\u00d780000)")},
        {withMeta([](WebCaptureClientMeta &meta) { meta.stitchDPR = 1e300; }),
         QString::fromUtf8("Failed to create stitch canvas (40\u00d7")},
        // Within each side's limit, beyond the area: refused before the gigabyte is allocated.
        {{wideFirstFrame(16384)}, QString::fromUtf8("Failed to create stitch canvas (16384\u00d716384)")},
        // A frame image whose header claims more pixels than a canvas may have is not decoded.
        {{oversizedFrame}, "Failed to decode capture content"},
    };
    // Each message is expected in full, but for the absurd height, whose digits do not matter.
    for (const auto &[frames, message] : cases) {
        const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
        ASSERT_FALSE(stitched.ok()) << message.toStdString();
        EXPECT_TRUE(stitched.error().startsWith(message)) << stitched.error().toStdString();
    }
}

// A frame is a screenshot: a drawing in its place is not read, so nothing it names is ever drawn.
TEST(CaptureStitcher, a_drawing_in_place_of_a_frame_is_refused) {
    QTemporaryDir folder;
    const HostileDrawings drawings(folder.path());
    for (const HostileDrawing &drawing : drawings.all()) {
        // The meta is that of a good frame, so the drawing's bytes are the one reason left to
        // refuse it.
        WebCapturePayload first = frame(0, 0, frameOfPage(0, 50));
        first.blobBase64 = QString::fromLatin1(drawing.bytes.toBase64());

        const Result<WebCapturePayload> stitched = CaptureStitcher::stitch({first});

        ASSERT_FALSE(stitched.ok()) << drawing.what;
        EXPECT_EQ(stitched.error(), QStringLiteral("Failed to decode capture content")) << drawing.what;
        // The decoder is asked directly as well, so the refusal is shown to lie in reading the
        // image and not in a later step of the stitch.
        EXPECT_EQ(CaptureStitcher::decodeFrameImage(first.blobBase64), std::nullopt) << drawing.what;
    }
}

namespace {

// How a frame is painted, as drawing it would paint it: the first whole at its top, each later one from the
// row below the ones already painted, as wide as the canvas.
struct FrameInPage {
    // In pixel rows of the page, not in points; the test halves it to get a frame's scroll offset.
    int top = 0;
    QImage image;
};

// The reference the stitcher is compared with. For opaque frames of 50 rows at 0, 40 and 70, the
// first paints rows 0–49; the second skips 10 rows and paints 50–89; the third skips 20 and paints
// 90–119. Rows already painted are not painted again, which matters for translucent frames:
// blending an overlap twice would change its colour.
QImage drawnPage(int width, int height, const QList<FrameInPage> &frames) {
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::transparent);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One past the lowest row painted so far.
    int covered = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const auto &[top, image] = frames[i];
        // The clamp to zero handles a gap: a frame that starts below the painted rows skips
        // nothing, and the rows between stay transparent.
        const int overlap = i == 0 ? 0 : std::max(0, covered - top);
        const int remaining = image.height() - overlap;
        // A frame lying wholly within the rows already passed adds nothing. With 50 rows painted
        // from 60, covered is 110; a 50-row frame at 0 then has 50 - 110 = -60 rows left and is
        // skipped, even though rows 0–59 are empty.
        if (remaining < 1)
            continue;
        // The target is as wide as the canvas whatever the frame's width. On 40 columns a
        // 64-column frame is cut to its first 40, while a 25-column one is stretched to 40, which
        // is where the smooth transform counts.
        painter.drawImage(QRect(0, top + overlap, width, remaining),
                          image.copy(0, overlap, std::min(width, image.width()), remaining));
        covered = std::max(covered, top + image.height());
    }
    painter.end();
    // QImage compares unequal when formats differ, so both sides of a comparison are brought to
    // ARGB32.
    return page.convertToFormat(QImage::Format_ARGB32);
}

// A frame of `width` columns whose pixels differ along both sides, translucent when asked.
QImage patternFrame(int width, int height, int seed, bool translucent, QImage::Format format) {
    // Red changes with the column, green with the row and blue with both, so a shift or a stretch
    // in either direction shows. The seed moves red and green, which tells one frame's pixels from
    // another's. Pixels are set in ARGB32 first and converted last, so the same pattern serves
    // formats with and without alpha.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 5 + seed) % 256, (y * 3 + seed) % 256, (x + y) % 256,
                                       translucent ? (x * 7 + y) % 256 : 255));
    return image.convertToFormat(format);
}

} // namespace

TEST(CaptureStitcher, the_page_is_painted_as_drawing_the_frames_paints_it) {
    // A 40 × 120 canvas (60 points at 2 pixels a point).
    struct Case {
        const char *name;
        QList<FrameInPage> frames;
    };
    // RGB32 carries no alpha, so these frames also cover input without an alpha channel.
    const auto opaque = [](int width, int height, int seed) {
        return patternFrame(width, height, seed, false, QImage::Format_RGB32);
    };
    const auto translucent = [](int width, int height, int seed) {
        return patternFrame(width, height, seed, true, QImage::Format_ARGB32);
    };
    // The tops are in pixels on a 120-row canvas. The frame at 90 with 50 rows reaches row 139, so
    // its last 20 rows fall outside and must be clipped. In the last case the tops run backwards
    // while the indexes rise, so painting by offset instead of by index would give another page.
    const QList<Case> cases{
        {"opaque frames", {{0, opaque(40, 50, 1)}, {40, opaque(40, 50, 2)}, {70, opaque(40, 50, 3)}}},
        {"translucent frames", {{0, translucent(40, 70, 4)}, {60, translucent(40, 70, 5)}}},
        {"a first frame below the top", {{10, opaque(40, 50, 6)}, {50, opaque(40, 70, 7)}}},
        {"a first frame beyond the bottom", {{90, translucent(40, 50, 8)}}},
        {"a grey first frame", {{0, opaque(40, 60, 9).convertToFormat(QImage::Format_Grayscale8)}}},
        {"a narrower frame, stretched", {{0, opaque(40, 50, 10)}, {40, translucent(25, 50, 11)}}},
        {"a wider frame, cut", {{0, opaque(40, 50, 12)}, {40, opaque(64, 50, 13)}}},
        {"a frame above the ones painted", {{60, opaque(40, 50, 14)}, {0, opaque(40, 50, 15)}}},
    };
    for (const Case &c : cases) {
        QList<WebCapturePayload> frames;
        for (qsizetype i = 0; i < c.frames.size(); ++i)
            frames.append(frame(i, c.frames[i].top / 2.0, c.frames[i].image));
        const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
        ASSERT_TRUE(stitched.ok()) << c.name << ": " << stitched.error().toStdString();
        const std::optional<QImage> page = CaptureStitcher::decodeFrameImage(stitched->blobBase64);
        ASSERT_TRUE(page.has_value()) << c.name;
        EXPECT_EQ(page->convertToFormat(QImage::Format_ARGB32), drawnPage(40, 120, c.frames)) << c.name;
    }
}

TEST(CaptureStitcher, a_first_frame_as_large_as_the_page_needs_no_image_beside_the_canvas) {
    // The reader may not allocate the frame's 2 MiB of pixels, so the frame can only be decoded into the
    // canvas itself.
    const QImage page = patternFrame(1024, 512, 3, true, QImage::Format_ARGB32);
    WebCapturePayload only = frame(0, 0, page);
    // 256 points at ratio 2 are 512 rows, the frame's own height, so the canvas and the frame have
    // the same size.
    only.clientMeta->stitchTotalHeight = 256;
    const int readerLimit = QImageReader::allocationLimit();
    // The lambda confines the low limit to the stitch. The result is just as large, so decoding it
    // for the comparison needs the former limit back.
    const Result<WebCapturePayload> stitched = [&] {
        QImageReader::setAllocationLimit(1);
        const auto restoreLimit =
            qScopeGuard([readerLimit] { QImageReader::setAllocationLimit(readerLimit); });
        return CaptureStitcher::stitch({only});
    }();
    ASSERT_TRUE(stitched.ok()) << stitched.error().toStdString();
    const std::optional<QImage> decoded = CaptureStitcher::decodeFrameImage(stitched->blobBase64);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->convertToFormat(QImage::Format_ARGB32), drawnPage(1024, 512, {{0, page}}));
}

TEST(CaptureInboxStitching, frames_are_held_until_the_group_is_complete_then_queued_as_one_capture) {
    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox(
        {clock, notifications, importer, folder.filePath(QStringLiteral("inbox.json"))});
    // The first frame sent is the one with index 2, so the count in each answer is of frames
    // received, not of the position in the page.
    const QList<WebCapturePayload> frames = threeFrames();

    const CaptureEnqueueResult first = blockingWait(inbox.enqueueCapture(frames[0]));
    EXPECT_EQ(first.message, QStringLiteral("Stitch frame 1/3 received"));
    // The same frame sent again counts once.
    const CaptureEnqueueResult resent = blockingWait(inbox.enqueueCapture(frames[0]));
    EXPECT_EQ(resent.message, QStringLiteral("Stitch frame 1/3 received"));
    EXPECT_EQ(blockingWait(inbox.enqueueCapture(frames[1])).message,
              QStringLiteral("Stitch frame 2/3 received"));
    const CaptureEnqueueResult last = blockingWait(inbox.enqueueCapture(frames[2]));
    EXPECT_EQ(last.status, CaptureEnqueueStatus::queued);
    EXPECT_EQ(last.message, QStringLiteral("Capture queued"));
    EXPECT_TRUE(Uuid::parse(last.captureID).has_value());

    // The answer says the page is queued; its import comes on its own time and has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    // The id given in the answer must be the one imported, since it is the sender's only handle on
    // the page.
    EXPECT_EQ(importer.imported[0].captureID, last.captureID);
    EXPECT_EQ(importer.imported[0].height, 120);
}

TEST(CaptureInboxStitching, a_page_that_cannot_be_saved_is_stitched_again_when_its_last_frame_is_resent) {
    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    // With no library open the page stays pending, so the test can inspect the queue after the
    // save succeeds.
    importer.libraryOpen = false;
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    QFile blocker(blocked); // a file where the inbox's folder goes
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CaptureInboxService inbox({clock, notifications, importer, blocked + QStringLiteral("/inbox.json")});
    const QList<WebCapturePayload> frames = threeFrames();
    blockingWait(inbox.enqueueCapture(frames[0]));
    blockingWait(inbox.enqueueCapture(frames[1]));
    // A page that could not be written must not be reported as queued, nor stay in the pending
    // list, as the next line checks.
    EXPECT_EQ(blockingWait(inbox.enqueueCapture(frames[2])).status, CaptureEnqueueStatus::notSaved);
    EXPECT_TRUE(blockingWait(inbox.state()).pending.isEmpty());

    ASSERT_TRUE(QFile::remove(blocked));
    // Just the last frame is sent again, so the inbox must have kept the other two after the
    // failed save. Dropping the group at that point would leave the sender with a page that cannot
    // be completed.
    const CaptureEnqueueResult resent = blockingWait(inbox.enqueueCapture(frames[2]));
    EXPECT_EQ(resent.status, CaptureEnqueueStatus::queued);
    // The attempt to import has to end before the state is read; the closed library leaves the
    // page pending.
    ASSERT_TRUE(waitUntil([&] { return !blockingWait(inbox.isProcessing()); }));
    const CaptureInboxState after = blockingWait(inbox.state());
    ASSERT_EQ(after.pending.size(), 1);
    EXPECT_EQ(after.pending[0].payload.captureID, resent.captureID);
    EXPECT_EQ(after.pending[0].payload.height, 120);
}

TEST(CaptureInboxStitching, a_group_whose_frames_stop_coming_expires) {
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox({clock, notifications, importer, QString()});
    const QList<WebCapturePayload> frames = threeFrames();
    blockingWait(inbox.enqueueCapture(frames[0]));
    // Time passes on the manual clock alone, so the test does not sleep. The next frame is
    // answered as 1/3 and not 2/3, which shows that the earlier one was dropped.
    clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(blockingWait(inbox.enqueueCapture(frames[1])).message,
              QStringLiteral("Stitch frame 1/3 received"));
}

TEST(CaptureInboxStitching, a_failed_stitch_answers_the_last_frame_as_an_import_failure) {
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox({clock, notifications, importer, QString()});
    QList<WebCapturePayload> frames = threeFrames();
    // Cleared in each frame, so the outcome does not depend on which frame's meta the stitcher
    // reads.
    for (WebCapturePayload &payload : frames)
        payload.clientMeta->stitchTotalHeight.reset();
    blockingWait(inbox.enqueueCapture(frames[0]));
    blockingWait(inbox.enqueueCapture(frames[1]));
    const CaptureEnqueueResult failed = blockingWait(inbox.enqueueCapture(frames[2]));
    // The error goes to the sender of the completing frame, under that frame's id, with the
    // stitcher's message behind a prefix.
    EXPECT_EQ(failed, (CaptureEnqueueResult{CaptureEnqueueStatus::invalid, frames[2].captureID,
                                            QStringLiteral("Stitching failed: Missing stitchTotalHeight"),
                                            WebCaptureErrorCode::importFailure}));
}

TEST(CaptureInboxStitching, a_canvas_beyond_the_pixel_limit_is_refused_while_another_capture_is_answered) {
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox({clock, notifications, importer, QString()});
    const WebCapturePayload first = wideFirstFrame(16384);
    WebCapturePayload second = frame(1, 100, frameOfPage(0, 50));
    // Both frames must state the same total of 2, or the second would not complete the group.
    second.clientMeta->stitchTotal = 2;
    EXPECT_EQ(blockingWait(inbox.enqueueCapture(first)).message, QStringLiteral("Stitch frame 1/2 received"));

    // A QCoro task starts running when it is called, so the stitch is under way before the single
    // capture is sent; its result is collected further down.
    QCoro::Task<CaptureEnqueueResult> lastFrame = inbox.enqueueCapture(second);
    const CaptureEnqueueResult single =
        blockingWait(inbox.enqueueCapture(capturePayload(QStringLiteral("single"))));
    EXPECT_EQ(single.status, CaptureEnqueueStatus::queued);
    EXPECT_EQ(blockingWait(std::move(lastFrame)),
              (CaptureEnqueueResult{
                  CaptureEnqueueStatus::invalid, second.captureID,
                  QString::fromUtf8("Stitching failed: Failed to create stitch canvas (16384\u00d716384)"),
                  WebCaptureErrorCode::importFailure}));
    // The refused page leaves nothing to import, so the single capture is the one that arrives.
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    EXPECT_EQ(importer.imported[0].captureID, QStringLiteral("single"));
}

TEST(CaptureInboxStitching, captures_are_answered_and_imported_while_a_page_is_stitched) {
    const auto gate = std::make_shared<StitchGate>();
    const auto open = qScopeGuard([gate] { gate->released.release(); });
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService::Dependencies dependencies{clock, notifications, importer, QString()};
    dependencies.stitch = gatedStitch(gate);
    CaptureInboxService inbox(std::move(dependencies));
    const QList<WebCapturePayload> frames = threeFrames();
    blockingWait(inbox.enqueueCapture(frames[0]));
    blockingWait(inbox.enqueueCapture(frames[1]));
    QCoro::Task<CaptureEnqueueResult> lastFrame = inbox.enqueueCapture(frames[2]);
    // From here the stitch is known to be waiting at the gate, so what follows happens during it
    // and not before it.
    ASSERT_TRUE(waitUntil([&] { return gate->entered.available() > 0; }));

    // Five seconds are well under the gate's 20, so an inbox that answered only after the stitch
    // would fail here.
    const CaptureEnqueueResult single =
        blockingWait(inbox.enqueueCapture(capturePayload(QStringLiteral("single"))), std::chrono::seconds(5));
    EXPECT_EQ(single.status, CaptureEnqueueStatus::queued);
    // The gate is still closed, so the import too must not wait for the stitch.
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));

    gate->released.release();
    const CaptureEnqueueResult stitched = blockingWait(std::move(lastFrame));
    EXPECT_EQ(stitched.message, QStringLiteral("Capture queued"));
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 2; }));
    EXPECT_EQ(importer.imported[1].captureID, stitched.captureID);
}

// The extension's frames reach the inbox through the bridge, over a loopback socket, with room for two
// frames that wait for their page (their text, two bytes a character) and no more.
class StitchBudgetTest : public ::testing::Test {
protected:
    // A frame of a two-frame page; group "a" frame 1 completes what frame 0 began.
    static WebCapturePayload pageFrame(const QString &group, qint64 index) {
        // Frame 1 starts 25 points, or 50 rows, down the page. With 70 rows each, the two cover
        // 0–69 and 50–119, so they overlap by 20 rows and fill the 120-row page.
        WebCapturePayload payload = frame(index, index * 25.0, frameOfPage(int(index) * 50, 70), group);
        // The group goes into the id, giving "a0" and "b0"; the default id would be the same for
        // both.
        payload.captureID = group + QString::number(index);
        payload.clientMeta->stitchTotal = 2;
        return payload;
    }

    // Starts the inbox, stitching with `stitch`, and the bridge in front of it.
    void start(Stitch stitch = &CaptureStitcher::stitch) {
        CaptureInboxService::Dependencies dependencies{clock, notifications, importer, QString()};
        // Room for two first frames, counted at two bytes a character, with 16 bytes to spare.
        // First frames of different groups have the same image and so the same size, which makes
        // the third one exceed the budget whatever its group.
        dependencies.maxHeldFrameBytes = 2 * qint64(pageFrame("a", 0).blobBase64->size() * sizeof(QChar)) + 16;
        dependencies.stitch = std::move(stitch);
        inbox = std::make_unique<CaptureInboxService>(std::move(dependencies));
        bridge = std::make_unique<CaptureBridgeService>(CaptureBridgeService::Dependencies{
            clock, notifications, *inbox, [] { return HealthSnapshot{}; }, [] { return true; },
            folder.filePath(QStringLiteral("runtime.json")), {}});
        // The probe closes when the lambda returns, which frees the port for the bridge.
        const quint16 port = [] {
            QTcpServer probe; // a port free a moment ago
            probe.listen(QHostAddress::LocalHost);
            return probe.serverPort();
        }();
        bridge->startBridge(port, QString::fromLatin1(token));
        ASSERT_TRUE(bridge->isRunning());
    }

    void TearDown() override {
        // The bridge is missing if a test ended before start made it.
        if (bridge)
            bridge->stopBridge();
    }

    QByteArray request(const QString &group, qint64 index) const {
        const QByteArray body = QJsonDocument(pageFrame(group, index).toJson()).toJson(QJsonDocument::Compact);
        return httpRequest("POST", "/capture", body, {"Authorization: Bearer " + token});
    }

    // The reply's status and message.
    static std::pair<int, QString> outcome(const ReceivedReply &reply) {
        return std::pair{reply.status, QJsonDocument::fromJson(reply.body).object().value("message").toString()};
    }

    // Waits for the full reply, so it cannot be used for a frame whose stitch the test itself is
    // holding.
    std::pair<int, QString> send(const QString &group, qint64 index) {
        return outcome(exchange(bridge->listeningPort(), request(group, index)));
    }

    static std::pair<int, QString> held(int count) {
        return std::pair{202, QStringLiteral("Stitch frame %1/2 received").arg(count)};
    }

    const std::pair<int, QString> notHeld{500, "Too many full-page capture frames are waiting; try again"};
    const std::pair<int, QString> queued{202, "Capture queued"};
    const QByteArray token = "stitch-token";
    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    std::unique_ptr<CaptureInboxService> inbox;
    // Declared after the inbox it is given, so it is destroyed first.
    std::unique_ptr<CaptureBridgeService> bridge;
};

TEST_F(StitchBudgetTest, frames_waiting_for_their_page_are_held_within_a_byte_budget) {
    start();
    // Frames "a0" and "b0" fill the budget, so "c0" is refused. Sending "a0" again must not count
    // it twice, or it would be refused as well.
    EXPECT_EQ(send("a", 0), held(1));
    EXPECT_EQ(send("b", 0), held(1));
    EXPECT_EQ(send("c", 0), notHeld);
    // A frame sent again takes its first copy's place.
    EXPECT_EQ(send("a", 0), held(1));

    // The frame that completes a page is stitched whatever waits, and the page's frames make room.
    EXPECT_EQ(send("a", 1), queued);
    // The page's room is free once it is queued, so "c0" fits beside "b0" further down and the
    // budget is full again for "d0".
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    const std::optional<QImage> stitched = CaptureStitcher::decodeFrameImage(importer.imported[0].blobBase64);
    ASSERT_TRUE(stitched.has_value());
    ASSERT_EQ(stitched->size(), QSize(40, 120));
    for (int y = 0; y < stitched->height(); ++y)
        ASSERT_EQ(stitched->pixel(7, y), pageRow(y)) << "row " << y;
    EXPECT_EQ(send("c", 0), held(1));

    // Pages whose frames stop coming give their room up when they expire.
    EXPECT_EQ(send("d", 0), notHeld);
    // Enough for the frames of "b" and "c" to expire, after which "d0" is held.
    clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(send("d", 0), held(1));
}

TEST_F(StitchBudgetTest, frames_being_stitched_count_against_the_budget_until_their_page_is_made) {
    const auto gate = std::make_shared<StitchGate>();
    // A failed ASSERT leaves the test early; the gate must still open before TearDown stops the
    // bridge.
    const auto open = qScopeGuard([gate] { gate->released.release(); });
    start(gatedStitch(gate));
    EXPECT_EQ(send("a", 0), held(1));
    // Page "a" is complete: its two frames are stitched, and its reply waits for that.
    QTcpSocket completing;
    completing.connectToHost(QHostAddress::LocalHost, bridge->listeningPort());
    ASSERT_TRUE(waitUntil([&] { return completing.state() == QAbstractSocket::ConnectedState; }));
    completing.write(request("a", 1));
    ASSERT_TRUE(waitUntil([&] { return gate->entered.available() > 0; }));

    // Alone, one frame of another page would fit; beside the two being stitched it does not.
    EXPECT_EQ(send("b", 0), notHeld);

    gate->released.release();
    QByteArray received;
    // The bridge closes the connection after its reply, so the disconnect marks the end of it. The
    // reply may come in pieces, which are gathered on each poll.
    ASSERT_TRUE(waitUntil([&] {
        received += completing.readAll();
        return completing.state() == QAbstractSocket::UnconnectedState;
    }));
    // Picks up bytes that arrived between the last read and the disconnect.
    received += completing.readAll();
    EXPECT_EQ(outcome(parseReply(received)), queued);
    // Once the page is made, its frames' room is free again.
    EXPECT_EQ(send("b", 0), held(1));
}
