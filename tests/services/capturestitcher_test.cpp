#include "services/capturestitcher.h"

#include "capturetestsupport.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/captureinboxservice.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

QString pngBase64(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return QString::fromLatin1(bytes.toBase64());
}

// Each row of the page has its own colour, so a row painted from the wrong frame or place shows.
QRgb pageRow(int row) {
    return qRgb(row % 251, (row * 7) % 253, 255 - row % 255);
}

// The part of a 40-pixel-wide page that a frame starting at page row `top` shows.
QImage frameOfPage(int top, int height) {
    QImage image(40, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, pageRow(top + y));
    return image;
}

WebCapturePayload frame(qint64 index, double scrollY, const QImage &image,
                        const QString &group = QStringLiteral("g")) {
    WebCapturePayload payload = capturePayload(QStringLiteral("frame-%1").arg(index), pngBase64(image));
    payload.captureType = WebCaptureType::fullpageScreenshot;
    payload.pageURL = QStringLiteral("https://example.com/long");
    WebCaptureClientMeta meta;
    meta.stitchGroup = group;
    meta.stitchIndex = index;
    meta.stitchTotal = 3;
    meta.stitchScrollY = scrollY;
    meta.stitchDPR = 2;
    meta.stitchTotalHeight = 60; // 120 pixels at 2 pixels a point
    meta.extensionVersion = QStringLiteral("1.0");
    payload.clientMeta = meta;
    return payload;
}

// Three frames of 50 rows at scroll offsets 0, 20 and 35 points (rows 0, 40 and 70).
QList<WebCapturePayload> threeFrames() {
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
    for (int y = 0; y < page->height(); ++y)
        for (int x = 0; x < page->width(); x += 13)
            ASSERT_EQ(page->pixel(x, y), pageRow(y)) << "row " << y << " column " << x;

    EXPECT_EQ(stitched->captureType, WebCaptureType::fullpageScreenshot);
    EXPECT_EQ(stitched->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(stitched->width, 40);
    EXPECT_EQ(stitched->height, 120);
    EXPECT_EQ(stitched->pageURL, QStringLiteral("https://example.com/long"));
    EXPECT_TRUE(Uuid::parse(stitched->captureID).has_value());
    ASSERT_TRUE(stitched->clientMeta.has_value());
    EXPECT_EQ(stitched->clientMeta->captureMethod, QStringLiteral("fullpage_stitch_combined"));
    EXPECT_EQ(stitched->clientMeta->extensionVersion, QStringLiteral("1.0"));
    EXPECT_FALSE(stitched->clientMeta->stitchGroup.has_value());
}

TEST(CaptureStitcher, rows_no_frame_covers_are_transparent) {
    QList<WebCapturePayload> frames{frame(0, 0, frameOfPage(0, 50))};
    const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
    ASSERT_TRUE(stitched.ok());
    const std::optional<QImage> page = CaptureStitcher::decodeFrameImage(stitched->blobBase64);
    EXPECT_EQ(qAlpha(page->pixel(5, 100)), 0);
}

TEST(CaptureStitcher, refuses_what_it_cannot_stitch) {
    const auto withMeta = [](const std::function<void(WebCaptureClientMeta &)> &change) {
        WebCapturePayload first = frame(0, 0, frameOfPage(0, 50));
        change(*first.clientMeta);
        return QList<WebCapturePayload>{first};
    };
    WebCapturePayload undecodable = frame(0, 0, frameOfPage(0, 50));
    undecodable.blobBase64 = QStringLiteral("bm90IGFuIGltYWdl");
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
    };
    // Each message is expected in full, but for the absurd height, whose digits do not matter.
    for (const auto &[frames, message] : cases) {
        const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
        ASSERT_FALSE(stitched.ok()) << message.toStdString();
        EXPECT_TRUE(stitched.error().startsWith(message)) << stitched.error().toStdString();
    }
}

TEST(CaptureInboxStitching, frames_are_held_until_the_group_is_complete_then_queued_as_one_capture) {
    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox(
        {clock, notifications, importer, folder.filePath(QStringLiteral("inbox.json"))});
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

    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    EXPECT_EQ(importer.imported[0].captureID, last.captureID);
    EXPECT_EQ(importer.imported[0].height, 120);
}

TEST(CaptureInboxStitching, a_group_whose_frames_stop_coming_expires) {
    ManualClock clock;
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox({clock, notifications, importer, QString()});
    const QList<WebCapturePayload> frames = threeFrames();
    blockingWait(inbox.enqueueCapture(frames[0]));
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
    for (WebCapturePayload &payload : frames)
        payload.clientMeta->stitchTotalHeight.reset();
    blockingWait(inbox.enqueueCapture(frames[0]));
    blockingWait(inbox.enqueueCapture(frames[1]));
    const CaptureEnqueueResult failed = blockingWait(inbox.enqueueCapture(frames[2]));
    EXPECT_EQ(failed, (CaptureEnqueueResult{CaptureEnqueueStatus::invalid, frames[2].captureID,
                                            QStringLiteral("Stitching failed: Missing stitchTotalHeight"),
                                            WebCaptureErrorCode::importFailure}));
}
