// A full-page capture stitched at the size limit: a page 2048 pixels wide (a 1024-point layout at scale 2)
// and 65,536 pixels tall, the largest canvas the stitcher makes (512 MiB). Two ways the browser extension
// can send it:
// - in window-sized frames: 2048 × 1600 screenshots taken every 760 points while the page scrolls, each
//   overlapping the one before by 80 rows, as a real page arrives;
// - in two frames of the canvas's own size (about 9 MB of PNG each), the largest frames a canvas allows.
// Each round is a fresh process (this program run again with `--round <folder>`), as the first stitch
// after a launch is: it reads the frames' text the parent wrote and stitches them as the inbox does, from
// their Base64 text to the stitched capture's Base64 text, timed (wall clock, and the processor time of all
// threads beside it); the memory figure is the peak resident memory the stitch added to what the process
// held before it (the frames' text included), against the canvas's bytes. `--rounds N` sets the number of
// rounds of each kind (5).
// Target: every round under 5 s, its peak under 1.5 × the canvas.
//
// Where the time went, on a shared 8-core virtual machine at a load average of 26: touching the canvas's
// fresh memory for the first time about 3 s (a fault every 4 KiB page), decoding the frames 1.8 s, the PNG
// encoding of the canvas 6 s (libpng trying five row filters on every row, on one thread). Fresh memory is
// dear there: every frame-sized image made beside the canvas (each frame decoded on its own, and a cut
// copy of each) cost as much again. With huge pages cleared on several threads, and the rows stored
// unfiltered at zlib's fastest level in bands compressed side by side, at a load average of 20: the first
// touch 0.1 to 1.5 s, decoding 1.6 to 2.4 s, encoding 0.6 to 1.2 s.

#include "benchsupport.h"

#include "platform/uuid.h"
#include "services/capturestitcher.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <optional>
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
    payload.capturedAt = QDateTime::currentDateTimeUtc();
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

// The frames as the extension sends them, one JSON file each, in their order.
bool writeFrames(const QString &folder, const QList<WebCapturePayload> &frames) {
    if (!QDir().mkpath(folder))
        return false;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("%1.json").arg(i, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(frames[i].toJson()).toJson(QJsonDocument::Compact)) < 0)
            return false;
    }
    return true;
}

std::optional<QList<WebCapturePayload>> readFrames(const QString &folder) {
    QList<WebCapturePayload> frames;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        Result<WebCapturePayload> payload = WebCapturePayload::decode(file.readAll(), QDateTime::currentDateTimeUtc());
        if (!payload)
            return std::nullopt;
        frames.append(std::move(*payload));
    }
    return frames;
}

struct Round {
    double milliseconds = 0;
    double cpuMilliseconds = 0; // of all the process's threads, which a busy machine inflates less
    double peakBytes = 0; // added by the stitch
};

// The child's work: one stitch of the frames in `folder`, its figures printed on one line.
int stitchOnce(const QString &folder) {
    const std::optional<QList<WebCapturePayload>> frames = readFrames(folder);
    if (!frames) {
        std::fprintf(stderr, "stitch_bench: cannot read the frames in %s\n", qPrintable(folder));
        return 1;
    }
    const qint64 before = bench::residentKilobytes();
    bench::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    const Result<WebCapturePayload> stitched = CaptureStitcher::stitch(*frames);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const qint64 peak = bench::peakResidentKilobytes();
    if (!stitched || stitched->height != pageHeight) {
        std::fprintf(stderr, "stitch_bench: the stitch failed: %s\n",
                     stitched ? "wrong height" : qPrintable(stitched.error()));
        return 1;
    }
    std::printf("ROUND %.1f %.1f %.0f\n", elapsed, cpu, double(peak - before) * 1024);
    return 0;
}

std::optional<Round> roundInFreshProcess(const QString &folder) {
    const std::optional<QList<QByteArray>> figures = bench::roundInFreshProcess(folder, 600'000);
    if (!figures || figures->size() != 3)
        return std::nullopt;
    return Round{(*figures)[0].toDouble(), (*figures)[1].toDouble(), (*figures)[2].toDouble()};
}

std::optional<std::vector<Round>> rounds(const QString &folder, int count) {
    std::vector<Round> done;
    for (int i = 0; i < count; ++i) {
        const std::optional<Round> round = roundInFreshProcess(folder);
        if (!round)
            return std::nullopt;
        done.push_back(*round);
    }
    return done;
}

bool report(const char *name, qsizetype frameCount, const std::vector<Round> &rounds) {
    std::vector<double> milliseconds, cpuMilliseconds, peakBytes;
    for (const Round &round : rounds) {
        milliseconds.push_back(round.milliseconds);
        cpuMilliseconds.push_back(round.cpuMilliseconds);
        peakBytes.push_back(round.peakBytes);
    }
    const bench::RoundTimes times = bench::summaryOf(milliseconds);
    const bench::RoundTimes peaks = bench::summaryOf(peakBytes);
    const bool met = times.worst < 5000 && peaks.worst < 1.5 * canvasBytes;
    std::printf("%-32s %3lld frames  median %7.0f ms (worst %7.0f, cpu %7.0f)   peak median %.2f × canvas "
                "(worst %.2f)   %s\n",
                name, qlonglong(frameCount), times.median, times.worst, bench::median(cpuMilliseconds),
                peaks.median / canvasBytes, peaks.worst / canvasBytes, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    // As the application allows its image reader: a canvas-sized frame is 512 MiB of pixels.
    QImageReader::setAllocationLimit(1024);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--round"))
        return stitchOnce(arguments[2]);
    const qsizetype roundsFlag = arguments.indexOf(QStringLiteral("--rounds"));
    const int count = roundsFlag > 0 && roundsFlag + 1 < arguments.size()
                          ? std::max(1, arguments[roundsFlag + 1].toInt())
                          : 5;

    QTemporaryDir folder;
    const QString windowFolder = folder.filePath(QStringLiteral("window-sized"));
    const QString canvasFolder = folder.filePath(QStringLiteral("canvas-sized"));
    const QList<WebCapturePayload> windowFrames = windowSizedFrames();
    const QList<WebCapturePayload> canvasFrames = twoCanvasSizedFrames();
    if (!folder.isValid() || !writeFrames(windowFolder, windowFrames) || !writeFrames(canvasFolder, canvasFrames)) {
        std::fprintf(stderr, "stitch_bench: cannot write the frames\n");
        return 1;
    }
    const double loadBefore = bench::loadAverage();
    const std::optional<std::vector<Round>> window = rounds(windowFolder, count);
    const std::optional<std::vector<Round>> canvasSized = window ? rounds(canvasFolder, count) : std::nullopt;
    if (!canvasSized)
        return 1;
    std::printf("\nA %d × %d page stitched (canvas %.0f MiB), each round a fresh process; load average %.1f "
                "before, %.1f after:\n",
                pageWidth, pageHeight, double(canvasBytes) / (1 << 20), loadBefore, bench::loadAverage());
    const QByteArray roundsText = QByteArray::number(count) + " rounds";
    const bool windowMet = report(("window-sized frames, " + roundsText).constData(), windowFrames.size(), *window);
    const bool canvasMet =
        report(("canvas-sized frames, " + roundsText).constData(), canvasFrames.size(), *canvasSized);
    std::printf("Target: every round under 5 s, with a peak under 1.5 × the canvas: %s\n",
                windowMet && canvasMet ? "met" : "MISSED");
    return 0;
}
