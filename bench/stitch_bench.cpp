// A full-page capture stitched at the size limit: a page 2048 pixels wide (a 1024-point layout at scale 2)
// and 65,536 pixels tall, the largest canvas the stitcher makes (512 MiB). Two ways the browser extension
// can send it:
// - in window-sized frames: 2048 × 1600 screenshots taken every 760 points while the page scrolls, each
//   overlapping the one before by 80 rows, as a real page arrives;
// - in two frames of the canvas's own size (about 1 MB of PNG each), the largest frames a canvas allows.
// Each round stitches the frames as the inbox does, from their Base64 text to the stitched capture's Base64
// text, and is timed (wall clock, and the processor time of all threads beside it); the memory figure is
// the peak resident memory the round added to what the process held before it (the frames' text is held
// by the benchmark throughout), against the canvas's bytes.
// Target: every round under 5 s, its peak under 1.5 × the canvas.
//
// Where the time went, on a shared 8-core virtual machine at a load average of 26: touching the canvas's
// fresh memory for the first time about 3 s, decoding the frames 1.8 s, the PNG encoding of the canvas
// 6 s. Fresh memory is dear there: every frame-sized image made beside the canvas (each frame decoded on
// its own, and a cut copy of each) cost as much again.

#include "benchsupport.h"

#include "platform/uuid.h"
#include "services/capturestitcher.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarvel;

namespace {

constexpr int pageWidth = 2048;
constexpr int pageHeight = 65536;
constexpr double scale = 2;
constexpr qint64 canvasBytes = qint64(pageWidth) * pageHeight * 4;

// A web page's look at page row `top` onwards: a band of colour every 400 rows, cards and lines of text,
// the same pixels for the same page rows whichever frame shows them.
QImage pageSlice(int top, int height) {
    QImage image(pageWidth, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.translate(0, -top);
    const int firstBand = top / 400;
    for (int band = firstBand; band * 400 < top + height; ++band) {
        painter.fillRect(0, band * 400, pageWidth, 400, QColor::fromHsv((band * 37) % 360, 20, 250));
        painter.fillRect(160, band * 400 + 40, 800, 300, QColor::fromHsv((band * 53) % 360, 90, 220));
        painter.setPen(QColor(15, 23, 42));
        painter.setFont(QFont(QStringLiteral("Sans"), 22));
        for (int line = 0; line < 6; ++line)
            painter.drawText(1040, band * 400 + 70 + line * 50,
                             QStringLiteral("Section %1, line %2 of the long page").arg(band).arg(line));
    }
    return image;
}

QString pngBase64(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return QString::fromLatin1(bytes.toBase64());
}

WebCapturePayload frame(qint64 index, qint64 total, int top, const QImage &image) {
    WebCapturePayload payload;
    payload.captureID = Uuid::create().toString();
    payload.captureType = WebCaptureType::fullpageScreenshot;
    payload.pageURL = QStringLiteral("https://example.com/long-page");
    payload.blobBase64 = pngBase64(image);
    WebCaptureClientMeta meta;
    meta.stitchGroup = QStringLiteral("bench");
    meta.stitchIndex = index;
    meta.stitchTotal = total;
    meta.stitchScrollY = top / scale;
    meta.stitchDPR = scale;
    meta.stitchTotalHeight = pageHeight / scale;
    payload.clientMeta = meta;
    return payload;
}

QList<WebCapturePayload> windowSizedFrames() {
    constexpr int frameHeight = 1600;
    constexpr int step = 1520;
    QList<int> tops;
    for (int top = 0; top + frameHeight < pageHeight; top += step)
        tops.append(top);
    tops.append(pageHeight - frameHeight); // the last scroll stops at the page's end
    QList<WebCapturePayload> frames;
    for (qsizetype i = 0; i < tops.size(); ++i)
        frames.append(frame(i, tops.size(), tops[i], pageSlice(tops[i], frameHeight)));
    return frames;
}

QList<WebCapturePayload> twoCanvasSizedFrames() {
    QList<WebCapturePayload> frames;
    frames.append(frame(0, 2, 0, pageSlice(0, pageHeight)));
    frames.append(frame(1, 2, pageHeight / 2, pageSlice(pageHeight / 2, pageHeight)));
    return frames;
}

struct Rounds {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds; // of all the process's threads, which a busy machine inflates less
    std::vector<double> peakBytes; // added by the round
};

bool stitchRounds(const QList<WebCapturePayload> &frames, int count, Rounds &rounds) {
    for (int round = 0; round < count; ++round) {
        const qint64 before = bench::residentKilobytes();
        bench::resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpuStart = std::clock();
        const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(frames);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
        const qint64 peak = bench::peakResidentKilobytes();
        if (!stitched || stitched->height != pageHeight) {
            std::fprintf(stderr, "stitch_bench: the stitch failed: %s\n",
                         stitched ? "wrong height" : qPrintable(stitched.error()));
            return false;
        }
        rounds.milliseconds.push_back(elapsed);
        rounds.cpuMilliseconds.push_back(cpu);
        rounds.peakBytes.push_back(double(peak - before) * 1024);
    }
    return true;
}

bool report(const char *name, qsizetype frameCount, const Rounds &rounds) {
    const bench::RoundTimes times = bench::summaryOf(rounds.milliseconds);
    const bench::RoundTimes peaks = bench::summaryOf(rounds.peakBytes);
    const bool met = times.worst < 5000 && peaks.worst < 1.5 * canvasBytes;
    std::printf("%-32s %3lld frames  median %7.0f ms (worst %7.0f, cpu %7.0f)   peak median %.2f × canvas "
                "(worst %.2f)   %s\n",
                name, qlonglong(frameCount), times.median, times.worst, bench::median(rounds.cpuMilliseconds),
                peaks.median / canvasBytes, peaks.worst / canvasBytes, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    // As the application allows its image reader: a canvas-sized frame is 512 MiB of pixels.
    QImageReader::setAllocationLimit(1024);
    const QList<WebCapturePayload> windowFrames = windowSizedFrames();
    const QList<WebCapturePayload> canvasFrames = twoCanvasSizedFrames();
    const double loadBefore = bench::loadAverage();
    Rounds window;
    Rounds canvasSized;
    if (!stitchRounds(windowFrames, 5, window) || !stitchRounds(canvasFrames, 3, canvasSized))
        return 1;
    std::printf("\nA %d × %d page stitched (canvas %.0f MiB); load average %.1f before, %.1f after:\n",
                pageWidth, pageHeight, double(canvasBytes) / (1 << 20), loadBefore, bench::loadAverage());
    const bool windowMet = report("window-sized frames, 5 rounds", windowFrames.size(), window);
    const bool canvasMet = report("canvas-sized frames, 3 rounds", canvasFrames.size(), canvasSized);
    std::printf("Target: every round under 5 s, with a peak under 1.5 × the canvas: %s\n",
                windowMet && canvasMet ? "met" : "MISSED");
    return 0;
}
