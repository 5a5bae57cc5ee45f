// The library's PNG decoding (ImageDecoder::decode, which reduces a PNG row by row as libpng reads it) beside
// Qt's reader doing the same work the way the library uses it (quality 100, scaled while read, the library's
// allocation limit): a screenshot that already fits (Qt's reader reads it for both), a near 1:1 reduction
// of a picture with transparency and its preview, a screenshot's thumbnail and its preview, a full-page
// screenshot's thumbnail and its preview (a preview waits for its picture and wants a tall page's top first),
// a header claiming 500 megapixels, and a 1 x 1 picture whose image data is padded to 300 MB. Each round runs
// in a fresh process, as a thumbnail or preview decode in a freshly started app: its time, its CPU time and
// its peak memory beyond what the process held before.
// Prints medians of the rounds and a verdict against each target: CPU time and peak memory at most Qt's
// where the library reduces the picture itself; where Qt's reader reads it for both, at most the library's
// look at the file beyond Qt's (5 % of CPU time, 1 MB).
//
//   build/bench/pngreader_bench [--rounds N]      (N at least 5; 7 by default)

#include "benchsupport.h"

#include "media/imagedecoder.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <cstdio>
#include <ctime>

using namespace tarvel;
using namespace tarvel::bench;

namespace {

QByteArray chunk(const QByteArray &type, const QByteArray &data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    QByteArray crcBytes(4, '\0');
    qToBigEndian<quint32>(quint32(crc), crcBytes.data());
    return out + type + data + crcBytes;
}

QByteArray header(quint32 width, quint32 height, char colorType) {
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(width, data.data());
    qToBigEndian<quint32>(height, data.data() + 4);
    data[8] = 8;
    data[9] = colorType;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", data);
}

// A header claiming `width` x `height` RGB pixels over image data of zero rows, as small as deflate makes
// them (1.5 MB for 500 megapixels).
bool writeClaimingPng(const QString &path, quint32 width, quint32 height) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(header(width, height, 2));
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray row(qsizetype(width) * 3 + 1, '\0');
    QByteArray out(1 << 20, '\0');
    for (quint32 y = 0; y <= height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            const qsizetype produced = out.size() - qsizetype(stream.avail_out);
            if (produced > 0)
                file.write(chunk("IDAT", out.left(produced)));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    file.write(chunk("IEND", {}));
    return true;
}

// A 1 x 1 picture whose zlib stream is padded with empty stored blocks to `padding` bytes.
bool writePaddedPng(const QString &path, qint64 padding) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(header(1, 1, 2));
    QByteArray block;
    const QByteArray emptyStored("\x00\x00\x00\xff\xff", 5);
    for (int i = 0; i < (1 << 20) / 5; ++i)
        block += emptyStored;
    file.write(chunk("IDAT", QByteArray("\x78\x01", 2)));
    for (qint64 written = 0; written < padding; written += block.size())
        file.write(chunk("IDAT", block));
    const QByteArray pixel("\0\x40\x80\xc0", 4);
    QByteArray end = QByteArray("\x01\x04\x00\xfb\xff", 5) + pixel + QByteArray(4, '\0');
    qToBigEndian<quint32>(quint32(adler32(1, reinterpret_cast<const Bytef *>(pixel.constData()), 4)),
                          end.data() + end.size() - 4);
    file.write(chunk("IDAT", end));
    file.write(chunk("IEND", {}));
    return true;
}

// The retina screenshot with a translucent panel and shadow, as a screenshot of a window with its
// transparent surroundings is.
QByteArray translucentScreenshot() {
    QImage image = QImage::fromData(screenshotPng(2880, 1800)).convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, 2880, 120), QColor(20, 20, 20, 60));
    painter.fillRect(QRect(2600, 0, 280, 1800), QColor(0, 0, 0, 0));
    painter.fillRect(QRect(600, 700, 900, 500), QColor(255, 255, 255, 180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Case {
    const char *name;
    QString file;
    int maxPixelSize;
    int topRows; // rows of the result the library is asked to hand over first, as the preview asks; 0 for
                 // none
    // The library's figure against Qt's: its CPU time at most `timeRatio` times Qt's, its peak memory at
    // most Qt's plus `memoryMarginKiB`.
    double timeRatio;
    qint64 memoryMarginKiB;
    // Refused by the library as Qt's reader refuses the whole picture (Qt's reduced read takes it all the
    // same).
    bool refusedAsWhole = false;
};

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One decode in this fresh process: "library" or "qt", a file, a size, the top's rows. Prints ROUND wall-ms
// cpu-ms peak-KiB decoded top-ms.
int runRound(const QString &argument) {
    const QStringList parts = argument.split(QLatin1Char('|'));
    const QString &reader = parts.at(0);
    const QString &path = parts.at(1);
    const int maxPixelSize = parts.at(2).toInt();
    const int topRows = parts.at(3).toInt();
    double topMs = -1;
    QImageReader::setAllocationLimit(ImageDecoder::allocationLimitMiB);
    const qint64 before = residentKilobytes();
    resetPeakResident();
    const double cpuStart = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    bool decoded = false;
    if (reader == QLatin1String("library")) {
        const TopRows top{topRows, [&topMs, start](const QImage &) {
                              topMs = millisecondsSince(start);
                          }};
        decoded = ImageDecoder::decode(path, maxPixelSize, topRows > 0 ? top : TopRows{}).ok();
    } else {
        QImageReader qt(path);
        qt.setQuality(100);
        const QSize stored = qt.size();
        if (stored.isValid() && ImageDecoder::fittedSize(stored, maxPixelSize) != stored)
            qt.setScaledSize(ImageDecoder::fittedSize(stored, maxPixelSize));
        decoded = !qt.read().isNull();
    }
    const double wall = millisecondsSince(start);
    const double cpu = cpuMilliseconds() - cpuStart;
    std::printf("ROUND %.3f %.3f %lld %d %.3f\n", wall, cpu, peakResidentKilobytes() - before,
                decoded ? 1 : 0, topMs);
    return 0;
}

struct Figures {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> peakKiB;
    std::vector<double> topMs;
    bool decoded = false;
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const std::optional<QString> round = argumentAfter(arguments, QStringLiteral("--round")))
        return runRound(*round);
    const int rounds =
        std::max(5, argumentAfter(arguments, QStringLiteral("--rounds")).value_or("7").toInt());

    QTemporaryDir dir;
    const auto written = [&dir](const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", name);
        return path;
    };
    std::printf("making the files...\n");
    std::fflush(stdout);
    const QString screenshot = written("screenshot.png", screenshotPng(2880, 1800));
    const QString translucent = written("translucent.png", translucentScreenshot());
    const QString page = written("page.png", screenshotPng(2880, 20000));
    const QString claiming = dir.filePath(QStringLiteral("claiming.png"));
    const QString padded = dir.filePath(QStringLiteral("padded.png"));
    if (!writeClaimingPng(claiming, 20'000, 25'000) || !writePaddedPng(padded, qint64(300) << 20))
        return 1;

    const Case cases[] = {
        {"2880x1800 PNG that fits (asked 4000)", screenshot, 4000, 0, 1.05, 1024},
        {"2880x1800 translucent PNG near 1:1 (2600)", translucent, 2600, 0, 1.00, 0},
        {"2880x1800 translucent PNG preview (1140)", translucent, 1140, 830, 1.00, 0},
        {"2880x1800 PNG thumbnail (1200)", screenshot, 1200, 0, 1.00, 0},
        {"2880x1800 PNG preview (1140, view 830)", screenshot, 1140, 830, 1.00, 0},
        {"2880x20000 PNG thumbnail (1200)", page, 1200, 0, 1.00, 0},
        {"2880x20000 PNG preview, top first (12000)", page, 12000, 1200, 1.00, 0},
        {"PNG claiming 20000x25000 (1200)", claiming, 1200, 0, 1.00, 0, true},
        {"1x1 PNG padded to 300 MB (1200)", padded, 1200, 0, 1.05, 1024},
    };
    std::printf("%d rounds each, each in a fresh process; load %.2f\n", rounds, loadAverage());
    for (const Case &figure : cases) {
        Figures library;
        Figures qt;
        for (int round = 0; round < rounds; ++round) {
            for (Figures *figures : {&library, &qt}) {
                const QString reader = figures == &library ? QStringLiteral("library") : QStringLiteral("qt");
                const std::optional<QList<QByteArray>> result =
                    roundInFreshProcess(QStringLiteral("%1|%2|%3|%4")
                                            .arg(reader, figure.file)
                                            .arg(figure.maxPixelSize)
                                            .arg(figure.topRows),
                                        600'000);
                if (!result || result->size() < 5) {
                    std::printf("%s: a round of %s failed\n", figure.name, qPrintable(reader));
                    return 1;
                }
                figures->wall.push_back(result->at(0).toDouble());
                figures->cpu.push_back(result->at(1).toDouble());
                figures->peakKiB.push_back(result->at(2).toDouble());
                figures->decoded = result->at(3) == "1";
                figures->topMs.push_back(result->at(4).toDouble());
            }
        }
        const double wall = median(library.wall);
        const double qtWall = median(qt.wall);
        const double cpu = median(library.cpu);
        const double qtCpu = median(qt.cpu);
        const double peak = median(library.peakKiB);
        const double qtPeak = median(qt.peakKiB);
        const bool timeMet = cpu <= qtCpu * figure.timeRatio;
        const bool memoryMet = peak <= qtPeak + double(figure.memoryMarginKiB);
        const bool verdictMet = figure.refusedAsWhole ? !library.decoded : library.decoded == qt.decoded;
        std::printf(
            "%-44s library %8.1f ms (cpu %8.1f, worst %8.1f) peak %7.1f MB %-8s | Qt %8.1f ms (cpu %8.1f) "
            "peak %7.1f MB %-8s | cpu <= %.2fx Qt: %s, peak <= Qt + %lld MB: %s, %s: %s\n",
            figure.name, wall, cpu,
            *std::max_element(library.wall.begin(), library.wall.end()), peak / 1024,
            library.decoded ? "decoded" : "refused", qtWall, qtCpu, qtPeak / 1024,
            qt.decoded ? "decoded" : "refused", figure.timeRatio, timeMet ? "met" : "missed",
            figure.memoryMarginKiB / 1024, memoryMet ? "met" : "missed",
            figure.refusedAsWhole ? "refused as Qt refuses it whole" : "same verdict",
            verdictMet ? "met" : "missed");
        // A top of more than half the picture does not come apart (-1).
        if (figure.topRows > 0 && median(library.topMs) >= 0)
            std::printf("%-44s library's top of %d rows after %.1f ms\n", "", figure.topRows,
                        median(library.topMs));
        std::fflush(stdout);
    }
    std::printf("load %.2f\n", loadAverage());
    return 0;
}
