// What a selection change costs the inspector on the main thread in a library of 100,000 assets.
//
// The inspector shows the grid's selection over a large library (its own manager posting on the default
// notification center, as the application's does). Each round selects the next of a few assets in the
// middle of the library whose thumbnails are in the cache, as they are after the grid showed them, and
// times, on the main thread: the selection handed over, every section configured, the layout settled and
// the pane painted once with the thumbnail. Figures are the median and the worst of the rounds, with the
// load average beside them.
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/grid/assetgridservices.h"
#include "browser/grid/desktopservices.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "library/soundplayer.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/systemclock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tarvel;

namespace {

constexpr int selectedAssets = 8;
std::vector<double> roundsMs;
std::unique_ptr<bench::LargeLibraryFixture> library;

void BM_SelectionChange(benchmark::State &state) {
    if (!library) {
        library = std::make_unique<bench::LargeLibraryFixture>(NotificationCenter::defaultCenter());
        if (!library->make()) {
            state.SkipWithError("the large library could not be made");
            return;
        }
    }
    LibraryManager &manager = *library->manager;
    ThumbnailCache cache;
    ThumbnailLoader loader(cache);
    QList<Uuid> ids;
    for (int i = 0; i < selectedAssets; ++i) {
        const Uuid id = library->ids.at(library->ids.size() / 2 + i * 97);
        QImage thumbnail(400, 250, QImage::Format_RGB32);
        thumbnail.fill(QColor(40 + 20 * i, 90, 160));
        cache.insert(thumbnail, ThumbnailLoader::cacheKey(id, false, 0, true));
        ids.append(id);
    }
    InspectorViewController inspector(AssetGridServices{manager, NotificationCenter::defaultCenter(), cache, loader,
                                                        SystemClock::instance(), SoundPlayer::silent(),
                                                        DesktopServices::system(), AssetGridPrompts::messageBoxes(),
                                                        nullptr, {}});
    inspector.resize(320, 900);
    inspector.show();
    QApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        const Uuid id = ids.at(round++ % selectedAssets);
        const auto start = std::chrono::steady_clock::now();
        inspector.updateSelection({id});
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        inspector.repaint();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        roundsMs.push_back(ms);
        if (inspector.previewView().thumbnail().isNull())
            state.SkipWithError("the thumbnail did not come from the cache");
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_SelectionChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = bench::loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    if (roundsMs.empty())
        return 1;
    std::printf("\nA selection change in the inspector, %d assets:\n", bench::largeLibraryAssetCount);
    std::printf("  median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", bench::median(roundsMs),
                *std::max_element(roundsMs.cbegin(), roundsMs.cend()), roundsMs.size());
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    std::printf("Target: the inspector fully updated in under 16 ms on the main thread (median).\n");
    return 0;
}
