// Speed of the media work that runs per imported or searched file: a video's poster frame and the
// MD5 digest of a large file, the latter next to coreutils' md5sum on the same (cached) file.
// Fixtures are generated under /tmp when the run starts and deleted when it ends.
#include "media/filedigest.h"
#include "media/posterframe.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>

namespace {

constexpr qint64 digestFileSize = qint64(1) << 30; // 1 GiB
const QSize posterFrameSize(1200, 1200);           // what import and regeneration ask for

// Succeeds only when the program started, ended normally and returned 0. A program that cannot be
// started makes waitForFinished return false, so it counts as a failure too.
bool runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // md5sum prints its digest to standard output, where it would land in the middle of the
    // benchmark report.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // -1 lifts QProcess's default limit of 30 s, which encoding a video can exceed. The exit
    // status is tested before the exit code because the code means nothing after a crash.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// 60 s of 1080p H.264 at 30 frames per second with x264's default key-frame interval, as a screen
// recording would be encoded. `graph` is the FFmpeg filter graph of the picture.
bool writeVideo(const QString &path, const QString &graph) {
    return runTool(QStringLiteral("ffmpeg"),
                   {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv420p", path});
}

bool writeRandomFile(const QString &path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The fixed seed gives the same bytes on every run, so runs digest identical content.
    std::mt19937_64 random(20250301);
    // Left uninitialised because the loop refills it before each write. It is filled in whole
    // 8-byte words, so the chunk size must be a multiple of 8 for every byte to be set.
    QByteArray chunk(tarvel::fileDigestChunkSize, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        auto *words = reinterpret_cast<quint64 *>(chunk.data());
        // generate_n takes its generator by value. Without std::ref each chunk would start from a
        // copy of the same state, and the file would repeat one chunk throughout.
        std::generate_n(words, chunk.size() / sizeof(quint64), std::ref(random));
        // The last chunk is cut to what is left: a size of 10 with chunks of 4 would be written as
        // 4, 4 and 2.
        if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// `dir` must stay the first member, since the paths after it are initialised from it in
// declaration order. Its destructor removes the directory with the files, so the object has to
// outlive the benchmark runs.
struct Fixtures {
    QTemporaryDir dir{QStringLiteral("/tmp/tarvel-media-bench-XXXXXX")};
    QString plainVideo = dir.filePath(QStringLiteral("plain.mp4"));
    QString blackOpeningVideo = dir.filePath(QStringLiteral("black-opening.mp4"));
    QString largeFile = dir.filePath(QStringLiteral("large.bin"));

    // Stops at the first step that fails. The directory is checked first because the paths are of
    // no use without it.
    bool make() {
        // %1 takes the seconds of moving picture: 60 for the plain video, 58 after the two black
        // ones, so both videos last 60 s.
        const QString picture = QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1");
        return dir.isValid() &&
               writeVideo(plainVideo, picture.arg(60))
               // Two black seconds first: the first candidates (0 s, 1.2 s) are blank and skipped.
               && writeVideo(blackOpeningVideo,
                             QStringLiteral("color=c=black:size=1920x1080:rate=30:duration=2[b];%1[t];"
                                            "[b][t]concat=n=2")
                                 .arg(picture.arg(58))) &&
               writeRandomFile(largeFile, digestFileSize)
               // Read once so both digests below start from the page cache alike.
               && runTool(QStringLiteral("md5sum"), {largeFile});
    }
};

// Fastest iteration of each benchmark, for the summary.
double fastestPosterPlain = std::numeric_limits<double>::infinity();
double fastestPosterBlack = std::numeric_limits<double>::infinity();
double fastestOurDigest = std::numeric_limits<double>::infinity();
double fastestMd5sum = std::numeric_limits<double>::infinity();

// Keeps its own clock beside the library's because the summary wants the fastest iteration.
// `fastest` is in seconds and starts at infinity, so the first measurement replaces it. `work`
// receives the state to be able to report a failure.
template <typename Work> void timeIterations(benchmark::State &state, double &fastest, Work work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work(state);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
}

// Registered at run time because the paths exist only once the fixtures do. The bodies run later,
// from RunSpecifiedBenchmarks, so they hold copies of the paths.
void registerBenchmarks(const Fixtures &fixtures) {
    const auto posterFrame = [](const QString &video, double &fastest) {
        // `fastest` is captured by reference although this lambda returns before the body runs:
        // the reference is bound to a global at both calls, so it stays valid.
        return [video, &fastest](benchmark::State &state) {
            timeIterations(state, fastest, [&video](benchmark::State &s) {
                const std::optional<QImage> frame = tarvel::extractVideoPosterFrame(video, posterFrameSize);
                if (!frame)
                    s.SkipWithError("no poster frame");
                benchmark::DoNotOptimize(frame);
            });
        };
    };
    benchmark::RegisterBenchmark("PosterFrame/1080p60s", posterFrame(fixtures.plainVideo, fastestPosterPlain))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RegisterBenchmark("PosterFrame/1080p60s_black_opening",
                                 posterFrame(fixtures.blackOpeningVideo, fastestPosterBlack))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);

    const QString file = fixtures.largeFile;
    benchmark::RegisterBenchmark("Md5/1GiB/md5HexOfFile",
                                 [file](benchmark::State &state) {
                                     timeIterations(state, fastestOurDigest, [&file](benchmark::State &s) {
                                         if (!tarvel::md5HexOfFile(file))
                                             s.SkipWithError("no digest");
                                     });
                                     // Set after the loop, when the iteration count is complete: 3
                                     // iterations make 3 GiB, from which the library derives its
                                     // throughput.
                                     state.SetBytesProcessed(state.iterations() * digestFileSize);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    // The hashing happens in a child process, whose CPU time is not this thread's, so only real
    // time can measure it. That time includes starting the process.
    benchmark::RegisterBenchmark("Md5/1GiB/md5sum",
                                 [file](benchmark::State &state) {
                                     timeIterations(state, fastestMd5sum, [&file](benchmark::State &s) {
                                         if (!runTool(QStringLiteral("md5sum"), {file}))
                                             s.SkipWithError("md5sum failed");
                                     });
                                     state.SetBytesProcessed(state.iterations() * digestFileSize);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

void printSummary() {
    const double mebibytes = double(digestFileSize) / (1 << 20);
    std::printf(
        "\nPoster frame, 60 s 1080p H.264: %.1f ms (target <= 200 ms); with a black opening: %.1f ms\n",
        fastestPosterPlain * 1000, fastestPosterBlack * 1000);
    // Both digests read the same number of bytes, so the ratio of speeds is the inverse ratio of
    // times. With 2.0 s for md5HexOfFile and 1.8 s for md5sum, the speeds are 512 and 569 MiB/s,
    // and the result is 90 %.
    std::printf(
        "MD5 of 1 GiB: md5HexOfFile %.0f MiB/s, md5sum %.0f MiB/s: %.0f %% of md5sum's speed (target >= "
        "90 %%)\n",
        mebibytes / fastestOurDigest, mebibytes / fastestMd5sum, 100 * fastestMd5sum / fastestOurDigest);
}

} // namespace

int main(int argc, char **argv) {
    // Has to precede the QGuiApplication, which picks its platform plugin on construction. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Checked before the fixtures, so that a missing tool is reported by name before any
    // generating starts.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("md5sum")).isEmpty()) {
        std::fprintf(stderr, "media_bench needs the ffmpeg and md5sum tools\n");
        return 1;
    }
    std::fprintf(stderr, "Generating fixtures in /tmp (two 60 s 1080p videos, a 1 GiB file)...\n");
    // Lives until main returns, past the last benchmark; the early return below also deletes
    // whatever was already generated.
    Fixtures fixtures;
    if (!fixtures.make()) {
        std::fprintf(stderr, "media_bench could not generate its fixtures\n");
        return 1;
    }
    registerBenchmarks(fixtures);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
