// The small thumbnail of a 4000 by 3000 camera JPEG, as import writes it, next to libvips's
// vipsthumbnail making the same 1200-pixel thumbnail of the same file. Targets: at most 70 ms for
// ours, and at least 1.5 times faster than vipsthumbnail (a process per file, as a thumbnailer that
// shells out would pay).
#include "benchsupport.h"

#include "media/thumbnailgenerator.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace tarvel;

namespace {

struct Files {
    QTemporaryDir dir;
    QString photo;
    QString thumbnails;
};

const Files &files() {
    static const Files made = [] {
        Files files;
        files.photo = files.dir.filePath("photo.jpg");
        QFile photo(files.photo);
        if (!photo.open(QIODevice::WriteOnly) || photo.write(bench::cameraJpeg()) < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(files.photo));
        files.thumbnails = files.dir.filePath("Thumbnails");
        QDir().mkpath(files.thumbnails);
        return files;
    }();
    return made;
}

void BM_ThumbnailOfCameraJpeg(benchmark::State &state) {
    Asset asset;
    asset.id = Uuid::create();
    asset.width = bench::cameraJpegWidth;
    asset.height = bench::cameraJpegHeight;
    for (auto _ : state) {
        // Overwriting removes the previous file first, as regeneration does.
        ThumbnailGenerator::generateThumbnails(asset, files().photo, files().thumbnails,
                                               ThumbnailQuality::high, true);
    }
}

void runVipsThumbnail(benchmark::State &state, const QString &output) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (program.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (scripts/deps.sh installs libvips-tools)");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(program, {QStringLiteral("-s"), QStringLiteral("1200"), files().photo,
                                QStringLiteral("-o"), files().dir.filePath(output)});
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

// Exactly `vipsthumbnail -s 1200`: its output is a JPEG of its default quality, 75.
void BM_VipsThumbnail(benchmark::State &state) {
    runVipsThumbnail(state, QStringLiteral("vips.jpg"));
}

// The same at quality 100, as our thumbnails are written.
void BM_VipsThumbnailQuality100(benchmark::State &state) {
    runVipsThumbnail(state, QStringLiteral("vips100.jpg[Q=100]"));
}

BENCHMARK(BM_ThumbnailOfCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VipsThumbnailQuality100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Shows the runs as usual and keeps each one's wall time per iteration for the verdict.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text, without colour codes: the figures go into reports.
    RecordingReporter()
        : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    files(); // made once, outside the timings
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.milliseconds.find("BM_ThumbnailOfCameraJpeg");
    const auto vips = reporter.milliseconds.find("BM_VipsThumbnail");
    if (ours != reporter.milliseconds.end())
        std::printf("thumbnail of a 4000x3000 JPEG: %.1f ms (target <= 70 ms): %s\n", ours->second,
                    ours->second <= 70 ? "met" : "MISSED");
    if (ours != reporter.milliseconds.end() && vips != reporter.milliseconds.end()) {
        const double speedUp = vips->second / ours->second;
        std::printf("vipsthumbnail -s 1200: %.1f ms; ours is %.2fx faster (target >= 1.5x): %s\n",
                    vips->second, speedUp, speedUp >= 1.5 ? "met" : "MISSED");
    }
    return 0;
}
