// An import as the user meets it: a camera-sized photo imported through the library manager's import of
// the files the user chose (copy, probe, thumbnails, palette, the database row), with the main window's
// content view and sidebar open over the library, timed until the grid's first paint that holds the new
// asset. In a library of 100,000 assets against the same in an empty library (the reference), with the
// median, the worst round and the load average. Two figures each: imported (the asset in the manager's
// list) and in the grid (after the change's debounce, the reload's quiet period, the pass and the paint).
// Targets: the import under 100 ms in the empty library; in the grid of the large library at most 50 ms
// later than in the empty one. The import is also timed with no view open, in both libraries: the
// manager's own part, which must not grow with the library.
//
// Then whether a long run of imports keeps memory flat, with no views open; its copies are deleted as it
// goes so that it needs little disk. Fixtures are generated under /tmp and deleted when the run ends.
#include "benchsupport.h"
#include "contentworkspace.h"

#include "library/assetimportworker.h"
#include "media/thumbnailfiles.h"
#include "platform/taskhandle.h"
#include "settings/appstate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace tarvel;
using namespace std::chrono_literals;

constexpr int rounds = 9;
constexpr int longRunImports = 1000;

// The 12-megapixel photo, written into `folder`; its path.
QString writePhoto(const QString &folder) {
    const QString photo = QDir(folder).filePath(QStringLiteral("photo.jpg"));
    QFile file(photo);
    if (!file.open(QIODevice::WriteOnly) || file.write(bench::cameraJpeg()) < 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
    return photo;
}

struct ImportTimes {
    std::vector<double> imported;
    std::vector<double> inGrid;
};

// Photos imported one after another into a library of `assetCount` assets with the content view open.
std::optional<ImportTimes> importsToGrid(int assetCount) {
    bench::ContentWorkspace workspace;
    if (!workspace.make(assetCount))
        return std::nullopt;
    LibraryManager &manager = *workspace.library.manager;
    AppState appState;
    AssetImportWorker worker{workspace.settings, SystemClock::instance()};
    manager.setImportServices({&worker, &appState, nullptr});
    const QUrl photo = QUrl::fromLocalFile(writePhoto(workspace.folder.path()));

    ImportTimes times;
    for (int round = 0; round < rounds; ++round) {
        const qsizetype before = workspace.content->gridView().shownAssets().size();
        std::optional<std::chrono::steady_clock::time_point> importedAt;
        QObject listening;
        manager.assets.observe(&listening, [&importedAt, before](const AssetList &assets) {
            if (!importedAt && assets.size() > before)
                importedAt = std::chrono::steady_clock::now();
        });
        bench::GridPaintProbe probe(workspace, [&workspace, before] {
            return workspace.content->gridView().shownAssets().size() > before;
        });
        const auto start = std::chrono::steady_clock::now();
        startTask(&listening, [&manager, photo] { return manager.importFiles({photo}, {}); });
        const double inGrid = probe.waitFrom(start);
        workspace.settle();
        if (inGrid < 0 || !importedAt)
            return std::nullopt;
        times.imported.push_back(std::chrono::duration<double, std::milli>(*importedAt - start).count());
        times.inGrid.push_back(inGrid);
    }
    manager.setImportServices({});
    return times;
}

// A library of its own with the manager's import services and no view open: the manager's own part of
// an import, and the long run.
struct ImportSetup {
    QTemporaryDir dir{QStringLiteral("/tmp/tarvel-import-bench-XXXXXX")};
    QString photo = writePhoto(dir.path());
    UserDefaults defaults{dir.filePath(QStringLiteral("config/Tarvel.conf"))};
    AppSettings settings{defaults};
    AppState state;
    AssetImportWorker worker{settings, SystemClock::instance()};
    NotificationCenter notifications;
    bench::LargeLibraryFixture library{notifications};

    bool make(int assetCount) {
        if (!library.make(assetCount))
            return false;
        library.manager->setImportServices({&worker, &state, nullptr});
        return true;
    }

    LibraryManager &manager() { return *library.manager; }

    // The photo imported as the user's import runs it; the new asset.
    Asset importPhoto() {
        blockingWait(manager().importFiles({QUrl::fromLocalFile(photo)}, {}), 60s);
        return manager().assets.get().value(manager().assets.get().size() - 1);
    }

    // The copy and its thumbnails, so that a long run does not fill the disk.
    void removeFiles(const Asset &asset) {
        QFile::remove(folderPath(*manager().assetsDirectory()) + QLatin1Char('/') + asset.filePath);
        const QString thumbnails = folderPath(*manager().thumbnailsDirectory());
        QFile::remove(ThumbnailFiles::smallFilePath(thumbnails, asset.id));
        QFile::remove(ThumbnailFiles::largeFilePath(thumbnails, asset.id));
    }
};

// Photos imported one after another into a library of `assetCount` assets with no view open.
std::vector<double> importsWithoutViews(int assetCount) {
    ImportSetup setup;
    if (!setup.make(assetCount))
        return {};
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const qsizetype before = setup.manager().assets.get().size();
        setup.importPhoto();
        times.push_back(bench::millisecondsSince(start));
        setup.library.drain();
        if (setup.manager().assets.get().size() != before + 1)
            return {};
    }
    return times;
}

void longRun() {
    ImportSetup bench;
    if (!bench.make(0))
        return;
    ThumbnailCache &cache = ThumbnailCache::shared();
    const qint64 before = bench::residentKilobytes();
    qint64 halfway = 0;
    for (int i = 1; i <= longRunImports; ++i) {
        bench.removeFiles(bench.importPhoto());
        if (i == longRunImports / 2)
            halfway = bench::residentKilobytes();
    }
    const qint64 after = bench::residentKilobytes();
    std::printf(
        "\n%d imports in a row: RSS %lld KiB before, %lld KiB after %d, %lld KiB after %d (%+lld KiB in "
        "the second half)\n",
        longRunImports, before, halfway, longRunImports / 2, after, longRunImports, after - halfway);
    std::printf("thumbnail cache: %lld of %lld bytes\n", cache.totalCost(), cache.totalCostLimit());
    std::printf("assets in memory: %lld\n", qlonglong(bench.manager().assets.get().size()));
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double loadBefore = bench::loadAverage();
    const std::optional<ImportTimes> empty = importsToGrid(0);
    const std::optional<ImportTimes> large = importsToGrid(bench::largeLibraryAssetCount);
    const std::vector<double> emptyWithoutViews = importsWithoutViews(0);
    const std::vector<double> largeWithoutViews = importsWithoutViews(bench::largeLibraryAssetCount);
    if (!empty || !large || emptyWithoutViews.empty() || largeWithoutViews.empty()) {
        std::fprintf(stderr, "import_bench: an import did not reach the grid\n");
        return 1;
    }
    std::printf(
        "\nA 12-MP JPEG imported, to the grid's paint, %d rounds; load average %.1f before, %.1f after:\n",
        rounds, loadBefore, bench::loadAverage());
    bench::printAgainstReference("imported, 100,000 assets", bench::summaryOf(large->imported),
                                 "empty library", bench::summaryOf(empty->imported));
    bench::printAgainstReference("in the grid, 100,000 assets", bench::summaryOf(large->inGrid),
                                 "empty library", bench::summaryOf(empty->inGrid));
    bench::printAgainstReference("imported, no view open, 100,000 assets",
                                 bench::summaryOf(largeWithoutViews), "empty library",
                                 bench::summaryOf(emptyWithoutViews));
    const double importMs = bench::median(empty->imported);
    std::printf("Import in the empty library: median %.1f ms (target <= 100 ms): %s\n", importMs,
                importMs <= 100 ? "met" : "MISSED");
    const double extra = bench::median(large->inGrid) - bench::median(empty->inGrid);
    std::printf("In the grid %.1f ms later than in the empty library (target: at most 50 ms): %s\n", extra,
                extra <= 50 ? "met" : "MISSED");
    if (!qEnvironmentVariableIsSet("IMPORT_BENCH_SKIP_LONG_RUN"))
        longRun();
    return 0;
}
