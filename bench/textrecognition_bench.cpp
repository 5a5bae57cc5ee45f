// Text recognition of a full-page capture stitched at the size limit: a page 2048 pixels wide and 65,536
// tall (512 MiB of pixels decoded), its text on every screen of it, as the label and text pass reads an
// imported capture's file. Each round is a fresh process (this program run again with `--round <folder>`),
// as the analysis after a launch is: it hands the capture to the analyser and waits for its text, timed
// (wall clock, and the processor time of all threads beside it); the memory figure is the peak resident
// memory the analysis added to what the process held before it, against the bytes of one full decode.
// It also says whether the page's last line was read. `--rounds N` sets the number of rounds (3);
// `--write-page FOLDER` only writes the page there, for a round run by hand (`--round FOLDER`, under
// /usr/bin/time -v, say).
// Target: a peak under 1.25 × one full decode, and the last line read.
//
// Before the page was read in bands, a round decoded the whole page, converted a copy for the engine, which
// copied it again and then refused it ("Image too large: (2048, 65536)"): no text, and a peak of about 3 ×
// the decode.

#include "benchsupport.h"

#include "platform/blockingwait.h"
#include "services/aiprocessingservice.h"
#include "services/canvaspngencoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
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
constexpr qint64 decodeBytes = qint64(pageWidth) * pageHeight * 4;
const QString lastLine = QStringLiteral("The end of the long page");

// A web page: a band of colour every 400 rows with a card and lines of text beside it, and one last line
// at the very bottom.
QImage page() {
    QImage image(pageWidth, pageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(QColor(15, 23, 42));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 22));
    for (int band = 0; band * 400 < pageHeight; ++band) {
        painter.fillRect(0, band * 400, pageWidth, 400, QColor::fromHsv((band * 37) % 360, 20, 250));
        painter.fillRect(160, band * 400 + 40, 800, 300, QColor::fromHsv((band * 53) % 360, 90, 220));
        for (int line = 0; line < 6; ++line)
            painter.drawText(1040, band * 400 + 70 + line * 50,
                             QStringLiteral("Section %1, line %2 of the long page").arg(band).arg(line));
    }
    painter.fillRect(0, pageHeight - 120, pageWidth, 120, Qt::white);
    painter.drawText(QRect(0, pageHeight - 100, pageWidth, 60), Qt::AlignCenter, lastLine);
    return image;
}

bool writePage(const QString &folder) {
    const std::optional<QByteArray> png = CanvasPngEncoder::encode(page());
    QImage thumbnail(400, 400, QImage::Format_RGB32);
    thumbnail.fill(QColor(200, 220, 240));
    QFile file(QDir(folder).filePath(QStringLiteral("page.png")));
    return png && file.open(QIODevice::WriteOnly) && file.write(*png) == png->size() &&
           thumbnail.save(QDir(folder).filePath(QStringLiteral("thumbnail.jpg")));
}

struct Round {
    double milliseconds = 0;
    double cpuMilliseconds = 0;
    double peakBytes = 0; // added by the analysis
    bool lastLineRead = false;
};

// The child's work: one analysis of the page in `folder`, its figures printed on one line.
int recognizeOnce(const QString &folder) {
    AIProcessingService analyser;
    std::optional<QString> text;
    blockingWait(analyser.setResultHandler([&text](Uuid, QString, QString recognised) -> QCoro::Task<void> {
        text = recognised;
        co_return;
    }));
    const qint64 before = bench::residentKilobytes();
    bench::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    blockingWait(analyser.enqueue(
        {Uuid::create(), QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("thumbnail.jpg"))),
         QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("page.png")))}));
    // Waits without spinning: the process's CPU is a figure.
    bench::waitFor([&] { return text.has_value(); }, 600'000);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const qint64 peak = bench::peakResidentKilobytes();
    std::printf("ROUND %.1f %.1f %.0f %d\n", elapsed, cpu, double(peak - before) * 1024,
                text->contains(lastLine) ? 1 : 0);
    return 0;
}

std::optional<Round> roundInFreshProcess(const QString &folder) {
    const std::optional<QList<QByteArray>> figures = bench::roundInFreshProcess(folder, 1'800'000);
    if (!figures || figures->size() != 4)
        return std::nullopt;
    return Round{(*figures)[0].toDouble(), (*figures)[1].toDouble(), (*figures)[2].toDouble(),
                 (*figures)[3] == "1"};
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    // As the application allows its image reader once it has decoded its first image.
    QImageReader::setAllocationLimit(1024);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--round"))
        return recognizeOnce(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--write-page"))
        return QDir().mkpath(arguments[2]) && writePage(arguments[2]) ? 0 : 1;
    const int count =
        std::max(1, bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or("3").toInt());

    QTemporaryDir folder;
    if (!folder.isValid() || !writePage(folder.path())) {
        std::fprintf(stderr, "textrecognition_bench: cannot write the page\n");
        return 1;
    }
    const double loadBefore = bench::loadAverage();
    std::vector<double> milliseconds, cpuMilliseconds, peakBytes;
    bool everyLastLineRead = true;
    for (int i = 0; i < count; ++i) {
        const std::optional<Round> round = roundInFreshProcess(folder.path());
        if (!round) {
            std::fprintf(stderr, "textrecognition_bench: a round failed\n");
            return 1;
        }
        milliseconds.push_back(round->milliseconds);
        cpuMilliseconds.push_back(round->cpuMilliseconds);
        peakBytes.push_back(round->peakBytes);
        everyLastLineRead = everyLastLineRead && round->lastLineRead;
    }
    const bench::RoundTimes times = bench::summaryOf(milliseconds);
    const bench::RoundTimes peaks = bench::summaryOf(peakBytes);
    const bool met = peaks.worst < 1.25 * decodeBytes && everyLastLineRead;
    std::printf(
        "\nThe text of a %d × %d page (one decode %.0f MiB), %d rounds, each a fresh process; load average "
        "%.1f before, %.1f after:\n",
        pageWidth, pageHeight, double(decodeBytes) / (1 << 20), count, loadBefore, bench::loadAverage());
    std::printf(
        "median %8.0f ms (worst %8.0f, cpu %8.0f)   peak median %.2f × one decode (worst %.2f)   last line "
        "read: %s\n",
        times.median, times.worst, bench::median(cpuMilliseconds), peaks.median / decodeBytes,
        peaks.worst / decodeBytes, everyLastLineRead ? "every round" : "NOT in every round");
    std::printf("Target: a peak under 1.25 × one decode, and the last line read: %s\n",
                met ? "met" : "MISSED");
    return 0;
}
