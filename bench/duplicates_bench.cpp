// The duplicate finder in a library of 100,000 assets, as the user meets it in the duplicates screen.
//
// Groups on screen: every asset has its digest stored (1,000 pairs share one and their files are there
// to be compared); the time runs from building the screen, which starts the search, until its first
// group rows are laid out. Target: under 300 ms.
//
// Hashing: a library whose files have no digest yet (200 files of 4 MB); the search's throughput,
// measured on the main thread while the hashing runs on a pool thread, beside md5sum's over the same
// files in the same run (both from the page cache, warmed first). Target: at least 90 % of md5sum's,
// with the main thread seeing a progress report at least every 250 ms.

#include "largelibraryfixture.h"
#include "benchsupport.h"
#include "screens/modals/duplicategrouprow.h"
#include "screens/modals/duplicatesmodalview.h"
#include "library/thumbnailloader.h"
#include "platform/systemclock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

constexpr int duplicatePairs = 1'000;
constexpr int duplicateFileSize = 20'000;
constexpr int hashedFileCount = 200;
constexpr int hashedFileSize = 4 * 1024 * 1024;

std::map<std::string, std::vector<double>> figures; // figure name → each round's value

using bench::loadAverage;
using bench::millisecondsSince;

bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString assetFile(const LibraryManager &manager, const Asset &asset) {
    return QDir(folderPath(*manager.assetsDirectory())).filePath(asset.filePath);
}

// The 100,000-asset library with every digest stored: pairs of copies first, each pair's files on disk.
std::unique_ptr<bench::LargeLibraryFixture> largeLibrary;
NotificationCenter largeNotifications;

bool makeLargeLibrary() {
    largeLibrary = std::make_unique<bench::LargeLibraryFixture>(largeNotifications);
    if (!largeLibrary->make())
        return false;
    LibraryManager &manager = *largeLibrary->manager;
    bool written = true;
    manager.assets.mutate([&](AssetList &assets) {
        for (qsizetype i = 0; i < assets.size(); ++i) {
            Asset &asset = assets[i];
            const qsizetype pair = i / 2;
            if (pair < duplicatePairs) {
                const QByteArray bytes(duplicateFileSize, char('a' + pair % 26));
                QByteArray content = bytes;
                content.replace(0, 8, QByteArray::number(pair).rightJustified(8, '0'));
                asset.fileHash = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
                asset.fileSize = content.size();
                written = written && writeFile(assetFile(manager, asset), content);
            } else {
                asset.fileHash = QString::fromLatin1(
                    QCryptographicHash::hash(asset.id.toString().toLatin1(), QCryptographicHash::Md5).toHex());
            }
        }
    });
    return written;
}

void BM_GroupsOnScreen(benchmark::State &state) {
    if (!largeLibrary && !makeLargeLibrary()) {
        state.SkipWithError("the library of 100,000 assets could not be made");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto view = std::make_unique<DuplicatesModalView>(*largeLibrary->manager, ThumbnailLoader::shared(),
                                                          SystemClock::instance(), std::function<void()>(),
                                                          QStringLiteral("Bench"));
        view->show();
        bench::waitFor([&] { return view->state() != DuplicatesModalView::State::scanning; }, 600'000);
        QApplication::processEvents(); // the first rows laid out and painted
        const double elapsed = millisecondsSince(start);
        if (view->duplicateGroups().size() != duplicatePairs || view->groupRows().isEmpty())
            state.SkipWithError("the screen did not show the expected groups");
        figures["groups on screen (ms)"].push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
}

// A library of files without digests, for the hashing.
std::unique_ptr<bench::LargeLibraryFixture> hashedLibrary;
NotificationCenter hashedNotifications;
QStringList hashedFiles;

bool makeHashedLibrary() {
    hashedLibrary = std::make_unique<bench::LargeLibraryFixture>(hashedNotifications);
    if (!hashedLibrary->make(hashedFileCount))
        return false;
    QRandomGenerator random(20251214);
    QByteArray bytes(hashedFileSize, Qt::Uninitialized);
    for (const Asset &asset : hashedLibrary->manager->assets.get()) {
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString path = assetFile(*hashedLibrary->manager, asset);
        if (!writeFile(path, bytes))
            return false;
        hashedFiles << path;
    }
    return true;
}

double md5sumSeconds() {
    QProcess md5sum;
    const auto start = std::chrono::steady_clock::now();
    md5sum.start(QStringLiteral("md5sum"), hashedFiles);
    md5sum.waitForFinished(-1);
    return md5sum.exitCode() == 0 ? millisecondsSince(start) / 1000 : -1;
}

void BM_HashingBesideMd5sum(benchmark::State &state) {
    if (!hashedLibrary && !makeHashedLibrary()) {
        state.SkipWithError("the library of files could not be made");
        return;
    }
    const double megabytes = double(hashedFileCount) * hashedFileSize / 1e6;
    md5sumSeconds(); // warms the page cache
    LibraryManager &manager = *hashedLibrary->manager;
    for (auto _ : state) {
        manager.assets.mutate([](AssetList &assets) {
            for (qsizetype position = 0; position < assets.size(); ++position)
                assets[position].fileHash.clear();
        });
        std::vector<double> reportTimes;
        const auto start = std::chrono::steady_clock::now();
        QCoro::Task<QList<DuplicateGroup>> search = manager.findDuplicates(
            [&reportTimes, start](const QString &, double) { reportTimes.push_back(millisecondsSince(start)); });
        blockingWait(std::move(search), std::chrono::minutes(10));
        const double seconds = millisecondsSince(start) / 1000;
        double longestGap = 0;
        for (size_t i = 1; i < reportTimes.size(); ++i)
            longestGap = std::max(longestGap, reportTimes[i] - reportTimes[i - 1]);
        const double reference = md5sumSeconds();
        figures["search hashing (MB/s)"].push_back(megabytes / seconds);
        figures["md5sum (MB/s)"].push_back(megabytes / reference);
        figures["search / md5sum (%)"].push_back(100 * reference / seconds);
        figures["longest progress gap (ms)"].push_back(longestGap);
        state.SetIterationTime(seconds);
        hashedLibrary->drain();
    }
}

} // namespace

BENCHMARK(BM_GroupsOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_HashingBesideMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nDuplicate finder, %d assets (%d pairs of copies); hashing over %d files of %d MB:\n",
                bench::largeLibraryAssetCount, duplicatePairs, hashedFileCount, hashedFileSize >> 20);
    for (const auto &[figure, rounds] : figures) {
        const auto [lowest, highest] = std::minmax_element(rounds.cbegin(), rounds.cend());
        std::printf("  %-28s median %9.2f, lowest %9.2f, highest %9.2f  (%zu rounds)\n", figure.c_str(),
                    bench::median(rounds), *lowest, *highest, rounds.size());
    }
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, loadAverage());
    std::printf("Targets: groups on screen under 300 ms; hashing at least 90 %% of md5sum's throughput, "
                "a progress report at least every 250 ms.\n");
    for (auto *fixture : {largeLibrary.get(), hashedLibrary.get()}) {
        if (fixture)
            blockingWait(fixture->manager->closeLibrary());
    }
    largeLibrary.reset();
    hashedLibrary.reset();
    benchmark::Shutdown();
    return 0;
}
