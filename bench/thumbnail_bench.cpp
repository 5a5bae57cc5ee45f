// The small thumbnail of a 4000 by 3000 camera JPEG, as import writes it (at most 1200 pixels on its
// longer side, JPEG quality 100), next to libvips making the same thumbnail: vipsthumbnail -s 1200 with
// Q=100, the same output size and quality.
//
// Like for like, in rounds that alternate which side runs first, medians printed side by side:
// - one file: our thumbnailer as a whole process (this program run again as a child) against
//   vipsthumbnail as a whole process;
// - many files in one process: our child making the thumbnails of 12 files against one vipsthumbnail
//   process given the same 12 files, per file.
// The in-process time of ours per file is measured as well (Google Benchmark, and by the child), with
// its target of 70 ms. `--rounds N` sets the number of rounds (5).
#include "benchsupport.h"

#include "media/thumbnailgenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr int fileCount = 12;
constexpr int thumbnailSide = 1200;

struct Files {
    QTemporaryDir dir;
    QStringList photos; // fileCount copies of the same camera JPEG
    QString thumbnails;
    QString vipsThumbnails;
};

const Files &files() {
    static const Files made = [] {
        Files files;
        const QByteArray jpeg = bench::cameraJpeg();
        for (int i = 0; i < fileCount; ++i) {
            files.photos.append(files.dir.filePath(QStringLiteral("photo%1.jpg").arg(i)));
            QFile photo(files.photos.last());
            if (!photo.open(QIODevice::WriteOnly) || photo.write(jpeg) < 0)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(files.photos.last()));
        }
        files.thumbnails = files.dir.filePath("Thumbnails");
        files.vipsThumbnails = files.dir.filePath("Vips");
        QDir().mkpath(files.thumbnails);
        QDir().mkpath(files.vipsThumbnails);
        return files;
    }();
    return made;
}

Asset cameraAsset() {
    Asset asset;
    asset.id = Uuid::create();
    asset.width = bench::cameraJpegWidth;
    asset.height = bench::cameraJpegHeight;
    return asset;
}

// Ours in this process, per file: decode, scale and write, overwriting as regeneration does.
void BM_ThumbnailOfCameraJpeg(benchmark::State &state) {
    const Asset asset = cameraAsset();
    for (auto _ : state)
        ThumbnailGenerator::generateThumbnails(asset, files().photos.first(), files().thumbnails,
                                               ThumbnailQuality::high, true);
}
BENCHMARK(BM_ThumbnailOfCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The child: the thumbnails of the given files into `folder`, as a process of its own. Prints the
// in-process milliseconds per file.
int makeThumbnails(const QString &folder, const QStringList &photos) {
    QElapsedTimer clock;
    clock.start();
    for (const QString &photo : photos)
        ThumbnailGenerator::generateThumbnails(cameraAsset(), photo, folder, ThumbnailQuality::high, true);
    std::printf("RESULT %.2f\n", double(clock.nsecsElapsed()) / 1e6 / double(photos.size()));
    return 0;
}

struct ProcessRun {
    double wallMs = 0;
    double inProcessMsPerFile = 0; // ours only
};

std::optional<ProcessRun> runProcess(const QString &program, const QStringList &arguments) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    ProcessRun run;
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT "))
            run.inProcessMsPerFile = line.mid(7).toDouble();
    }
    return run;
}

std::optional<ProcessRun> runOurs(const QStringList &photos) {
    return runProcess(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--thumbnails"), files().thumbnails} + photos);
}

std::optional<ProcessRun> runVips(const QStringList &photos) {
    // "%s" is each input's name without its extension; Q=100 is the quality ours writes.
    const QString output = files().vipsThumbnails + QStringLiteral("/%s.jpg[Q=100]");
    return runProcess(QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")),
                      QStringList{QStringLiteral("-s"), QString::number(thumbnailSide), QStringLiteral("-o"), output} +
                          photos);
}

struct Comparison {
    std::vector<double> ours;
    std::vector<double> oursInProcess;
    std::vector<double> vips;
};
Comparison oneFile;
Comparison manyFiles;

// Each round runs both sides on one file and on all files, the order alternating between rounds.
void BM_RoundsAgainstVips(benchmark::State &state) {
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (scripts/deps.sh installs libvips-tools)");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const bool oursFirst = round++ % 2 == 0;
        for (const auto &[photos, comparison] :
             {std::pair{QStringList{files().photos.first()}, &oneFile}, std::pair{files().photos, &manyFiles}}) {
            std::optional<ProcessRun> vips;
            if (!oursFirst)
                vips = runVips(photos);
            const std::optional<ProcessRun> ours = runOurs(photos);
            if (oursFirst)
                vips = runVips(photos);
            if (!ours || !vips) {
                state.SkipWithError(ours ? "vipsthumbnail failed" : "our thumbnail process failed");
                return;
            }
            comparison->ours.push_back(ours->wallMs / double(photos.size()));
            comparison->oursInProcess.push_back(ours->inProcessMsPerFile);
            comparison->vips.push_back(vips->wallMs / double(photos.size()));
        }
    }
}

// The pixel size of the first output in `folder`.
QSize outputSize(const QString &folder) {
    const QStringList outputs = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    return outputs.isEmpty() ? QSize() : QImageReader(QDir(folder).filePath(outputs.first())).size();
}

void printComparison(const char *title, const Comparison &comparison) {
    const double ours = bench::median(comparison.ours);
    const double vips = bench::median(comparison.vips);
    std::printf("%s, per file (median of %zu rounds): ours %.1f ms (%.1f ms of it inside the process), "
                "vipsthumbnail %.1f ms: ours is %.2fx %s\n",
                title, comparison.ours.size(), ours, bench::median(comparison.oursInProcess), vips,
                ours <= vips ? vips / ours : ours / vips, ours <= vips ? "faster" : "slower");
}

// Shows the runs as usual and keeps the in-process time per file for the verdict.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text, without colour codes: the figures go into reports.
    RecordingReporter()
        : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (!run.error_occurred && run.iterations > 0 && run.run_name.function_name == "BM_ThumbnailOfCameraJpeg")
                inProcessMs = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> inProcessMs;
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--thumbnails"))
        return makeThumbnails(arguments.at(2), arguments.mid(3));

    benchmark::Initialize(&argc, argv);
    const qsizetype roundsFlag = arguments.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsFlag > 0 && roundsFlag + 1 < arguments.size() ? arguments.at(roundsFlag + 1).toInt() : 5;
    files(); // made once, outside the timings
    benchmark::RegisterBenchmark("BM_RoundsAgainstVips_whole_processes", BM_RoundsAgainstVips)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(std::max(1, rounds));
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (reporter.inProcessMs)
        std::printf("\nthumbnail of a 4000x3000 JPEG inside a running process: %.1f ms (target <= 70 ms): %s\n",
                    *reporter.inProcessMs, *reporter.inProcessMs <= 70 ? "met" : "MISSED");
    if (!oneFile.ours.empty()) {
        const QSize ours = outputSize(files().thumbnails);
        const QSize vips = outputSize(files().vipsThumbnails);
        std::printf("outputs: ours %dx%d, vipsthumbnail %dx%d, both JPEG quality 100\n", ours.width(), ours.height(),
                    vips.width(), vips.height());
        printComparison("one file, a whole process each", oneFile);
        printComparison("12 files in one process each", manyFiles);
    }
    return 0;
}
