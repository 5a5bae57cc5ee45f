// What one decode of a screenshot costs the processor: a 2880 × 1800 JPEG (a retina screenshot) decoded to a
// thumbnail of 1200 pixels on its longer side, as import and regeneration decode it, 40 times in a fresh
// process each round, CPU (user and system) and minor page faults per decode. Beside it, the same in a
// process that first makes the allocator map every block of a mebibyte or more of its own, as the program
// once did for all of its memory: each decode's buffers are then fresh mappings, their pages faulted in
// again by the kernel every time.
//
// Rounds alternate which kind runs first; medians printed side by side. `--rounds N` sets the rounds (9).

#include "benchsupport.h"

#include "media/imagedecoder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

using namespace tarvel;

namespace {

constexpr int decodesPerRound = 40;
constexpr int thumbnailSide = 1200;
constexpr int screenshotWidth = 2880;
constexpr int screenshotHeight = 1800;

double cpuMilliseconds(const rusage &usage) {
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The child: decodes `path` to a thumbnail over and over, and prints CPU and minor faults per decode.
int decodeRepeatedly(const QString &path, bool mapLargeBlocks) {
    if (mapLargeBlocks)
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // The first decode loads the plugin and its tables; not counted.
    if (!ImageDecoder::decode(path, thumbnailSide))
        return 1;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < decodesPerRound; ++i) {
        if (!ImageDecoder::decode(path, thumbnailSide))
            return 1;
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    std::printf("RESULT %.3f %.1f\n", (cpuMilliseconds(after) - cpuMilliseconds(before)) / decodesPerRound,
                double(after.ru_minflt - before.ru_minflt) / decodesPerRound);
    return 0;
}

struct Round {
    double cpuMs = 0;
    double faults = 0;
};

std::optional<Round> runChild(const QString &path, bool mapLargeBlocks) {
    QProcess child;
    QStringList arguments{QStringLiteral("--decode"), path};
    if (mapLargeBlocks)
        arguments << QStringLiteral("--map-large-blocks");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> fields = line.split(' ');
            return Round{fields.value(1).toDouble(), fields.value(2).toDouble()};
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--decode"))
        return decodeRepeatedly(arguments.at(2), arguments.contains(QStringLiteral("--map-large-blocks")));
    const int rounds = bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("9")).toInt();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screenshot.jpg"));
    QImage screenshot = QImage::fromData(bench::screenshotPng(screenshotWidth, screenshotHeight));
    if (!screenshot.save(path, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::vector<double> cpu[2];
    std::vector<double> faults[2];
    const double loadBefore = bench::loadAverage();
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool mapLargeBlocks = (round + turn) % 2 == 1;
            const std::optional<Round> result = runChild(path, mapLargeBlocks);
            if (!result) {
                std::fprintf(stderr, "the decoding child failed\n");
                return 1;
            }
            cpu[mapLargeBlocks].push_back(result->cpuMs);
            faults[mapLargeBlocks].push_back(result->faults);
        }
    }
    std::printf("a %dx%d JPEG decoded to %d px, per decode, median of %d rounds in fresh processes (load %.2f "
                "before, %.2f after):\n",
                screenshotWidth, screenshotHeight, thumbnailSide, rounds, loadBefore, bench::loadAverage());
    std::printf("  the allocator as it comes:                 CPU %6.2f ms, %7.0f minor faults\n",
                bench::median(cpu[0]), bench::median(faults[0]));
    std::printf("  every block of 1 MiB or more mapped alone: CPU %6.2f ms, %7.0f minor faults (%.2fx the CPU)\n",
                bench::median(cpu[1]), bench::median(faults[1]), bench::median(cpu[1]) / bench::median(cpu[0]));
    return 0;
}
