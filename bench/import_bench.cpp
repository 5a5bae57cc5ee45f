// Speed of importing one camera-sized photo into a library (copy, probe, thumbnails, palette and the
// database insert, through the library manager as the import command runs it), and whether a long run
// of imports keeps memory flat. Fixtures are generated under /tmp when the run starts and deleted when
// it ends; the copies of the long run are deleted as it goes so that it needs little disk.
#include "benchsupport.h"

#include "settings/appsettings.h"
#include "settings/appstate.h"
#include "library/assetimportworker.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace tarvel;
using namespace std::chrono_literals;

constexpr int longRunImports = 1000;

qint64 residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// One library with its manager and services, as the application wires them, in a temporary folder.
struct ImportSetup {
    QTemporaryDir dir{QStringLiteral("/tmp/tarvel-import-bench-XXXXXX")};
    QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    UserDefaults defaults{dir.filePath(QStringLiteral("config/Tarvel.conf"))};
    AppSettings settings{defaults};
    AppState state;
    AssetImportWorker worker{settings, SystemClock::instance()};
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store{{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("legacy"))},
                       SystemClock::instance()};
    LibraryManager manager{{SystemClock::instance(), notifications, database, store, LibraryServices{}}};

    ImportSetup() {
        QFile file(photo);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::cameraJpeg()) < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
        file.close();
        manager.setImportServices({&worker, &state, nullptr});
        Library library;
        library.id = Uuid::create();
        library.name = QStringLiteral("Bench");
        library.path = folderURL(dir.filePath(QStringLiteral("Bench")));
        library.dateCreated = QDateTime::currentDateTimeUtc();
        library.lastOpened = library.dateCreated;
        if (!blockingWait(manager.openLibrary(library), 30s))
            std::fprintf(stderr, "cannot open the library\n");
    }

    Asset importPhoto() {
        const Result<Asset> asset =
            blockingWait(manager.importAsset(QUrl::fromLocalFile(photo), {}, false), 60s);
        if (!asset)
            std::fprintf(stderr, "import failed: %s\n", qPrintable(asset.error()));
        return asset ? *asset : Asset{};
    }

    // The copy and its thumbnails, so that a long run does not fill the disk.
    void removeFiles(const Asset &asset) {
        QFile::remove(folderPath(*manager.assetsDirectory()) + QLatin1Char('/') + asset.filePath);
        const QString thumbnails = folderPath(*manager.thumbnailsDirectory());
        QFile::remove(ThumbnailFiles::smallFilePath(thumbnails, asset.id));
        QFile::remove(ThumbnailFiles::largeFilePath(thumbnails, asset.id));
    }
};

// Made in main(), before the timings, and destroyed at the end with its folder.
std::unique_ptr<ImportSetup> importSetup;

ImportSetup &setup() {
    return *importSetup;
}

void BM_ImportTwelveMegapixelJpeg(benchmark::State &state) {
    ImportSetup &bench = setup();
    for (auto _ : state) {
        const Asset asset = bench.importPhoto();
        state.PauseTiming();
        bench.removeFiles(asset);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportTwelveMegapixelJpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ComputeStatistics("min",
                        [](const std::vector<double> &times) {
                            return *std::min_element(times.begin(), times.end());
                        })
    ->ComputeStatistics("max",
                        [](const std::vector<double> &times) {
                            return *std::max_element(times.begin(), times.end());
                        })
    ->ReportAggregatesOnly(true);

// Keeps the median of each benchmark, in milliseconds.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                medianMilliseconds = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double medianMilliseconds = -1;
};

void longRun() {
    ImportSetup &bench = setup();
    ThumbnailCache &cache = ThumbnailCache::shared();
    const qint64 before = residentKilobytes();
    qint64 halfway = 0;
    for (int i = 1; i <= longRunImports; ++i) {
        bench.removeFiles(bench.importPhoto());
        if (i == longRunImports / 2)
            halfway = residentKilobytes();
    }
    const qint64 after = residentKilobytes();
    std::printf(
        "%d imports in a row: RSS %lld KiB before, %lld KiB after %d, %lld KiB after %d (%+lld KiB in "
        "the second half)\n",
        longRunImports, before, halfway, longRunImports / 2, after, longRunImports, after - halfway);
    std::printf("thumbnail cache: %lld of %lld bytes\n", cache.totalCost(), cache.totalCostLimit());
    std::printf("assets in memory: %lld\n", qlonglong(bench.manager.assets.get().size()));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    importSetup = std::make_unique<ImportSetup>(); // the photo and the library, outside the timings
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.medianMilliseconds >= 0)
        std::printf("import of a 12-MP JPEG: median %.1f ms (target <= 100 ms): %s\n",
                    reporter.medianMilliseconds, reporter.medianMilliseconds <= 100 ? "met" : "MISSED");
    longRun();
    blockingWait(importSetup->manager.closeLibrary(), 30s);
    importSetup.reset();
    return 0;
}
