// What the fades between the grid and the preview leave in memory: the main window's content view and
// sidebar over a library of 100,000 assets, a cell clicked, Return to open its preview (a 12-megapixel
// camera JPEG) and Escape to close it, each fade run to its end as the user sees it, 100 times over
// cells that take turns. The process's resident memory, and the part of it no file backs, is read before
// the first cycle, after it, after the tenth and after the hundredth, each once the views have settled.
//
// A fade draws its two views through buffers the size of the content area, and the preview decodes its
// picture at the view's size: each is let go when its fade or its preview ends, back to the system.
// Printed beside the resident memory: how much of it the kernel backs with 2 MiB pages, and what the
// allocator holds for live objects. The kernel's collapse of small pages into huge ones, in the ranges the
// library's load asked huge pages for, adds 2 MiB steps to the resident memory as time passes, with fades
// or without; the live objects are what the fades could leave behind. Targets: beyond its live objects
// (the image plugins and players a first opening loads), the first cycle keeps less than the two buffers
// of one fade (the allocator's heap of the thread that decodes the picture, which the next decodes reuse,
// stays); cycles 11 to 100 add at most 1 MiB of live objects, and at most 1 MiB of resident memory beyond
// the kernel's new huge pages.
//
// Run on X11 as the user's window draws: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb
// build/bench/fadememory_bench; offscreen without a display. `--assets N` makes a library of N assets
// (100,000), `--cycles N` runs N cycles (100).
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <malloc.h>

using namespace tarvel;
using bench::waitFor;

namespace {

constexpr int cellCount = 12;
constexpr double mib = 1024.0;             // kilobytes to MiB
constexpr double laterCyclesTargetMib = 1; // what cycles 11 to 100 may add together

struct Memory {
    double residentMib = 0;
    double anonymousMib = 0;
    double hugePagesMib = 0; // of the anonymous memory, what the kernel backs with 2 MiB pages
    double liveMib = 0;      // what the allocator holds for live objects, its own mappings included
};

Memory memoryNow() {
    const struct mallinfo2 allocator = mallinfo2();
    return {double(bench::statusKilobytes("VmRSS:")) / mib, double(bench::statusKilobytes("RssAnon:")) / mib,
            double(bench::procKilobytes(QStringLiteral("/proc/self/smaps_rollup"), "AnonHugePages:")) / mib,
            double(allocator.uordblks + allocator.hblkhd) / (mib * 1024)};
}

// One opening and closing of the preview, by the user's click, Return and Escape; false when it stalled.
bool cycle(bench::ContentWorkspace &workspace, const Asset &asset) {
    ContentViewController &content = *workspace.content;
    AssetThumbnailView *cell = content.gridView().visibleViews().value(asset.id);
    if (!cell) {
        std::fprintf(stderr, "the cell to open went away\n");
        return false;
    }
    QTest::mouseClick(workspace.window.windowHandle(), Qt::LeftButton, {},
                      cell->mapTo(&workspace.window, cell->rect().center()));
    if (!waitFor([&] { return content.gridView().selectedAssetIDs() == QSet<Uuid>{asset.id}; }))
        return false;
    QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Return);
    if (!waitFor([&] {
            const PreviewContentView *view = content.previewContentView();
            return content.isPreviewMode() && !content.isChangingMode() && view &&
                   view->currentPicture().quality != PreviewPicture::Quality::thumbnail &&
                   !view->imageLoader().isDecoding();
        })) {
        std::fprintf(stderr, "the preview did not open with its picture\n");
        return false;
    }
    QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Escape);
    if (!waitFor([&] { return !content.isPreviewMode() && !content.isChangingMode(); })) {
        std::fprintf(stderr, "Escape did not close the preview\n");
        return false;
    }
    workspace.settle();
    return true;
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int assetCount = bench::argumentAfter(arguments, QStringLiteral("--assets"))
                               .value_or(QString::number(bench::largeLibraryAssetCount))
                               .toInt();
    const int cycles =
        std::max(11, bench::argumentAfter(arguments, QStringLiteral("--cycles")).value_or(QStringLiteral("100")).toInt());
    bench::ContentWorkspace workspace;
    if (!workspace.make(std::max(assetCount, cellCount))) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    // The first screen's cells, each with a camera picture and its small thumbnail on disk.
    QList<Asset> cells;
    for (const ShownAsset &shown : workspace.content->gridView().shownAssets()) {
        AssetThumbnailView *cell = workspace.content->gridView().visibleViews().value(shown.id);
        if (!cell || !QRect(QPoint(), workspace.window.size())
                          .contains(QRect(cell->mapTo(&workspace.window, QPoint()), cell->size())))
            continue;
        cells.append(*cell->asset());
        if (cells.size() == cellCount)
            break;
    }
    if (cells.size() < cellCount) {
        std::fprintf(stderr, "the grid shows fewer than %d whole cells\n", cellCount);
        return 1;
    }
    const QByteArray picture = bench::cameraJpeg();
    LibraryManager &manager = *workspace.library.manager;
    QList<Uuid> cellIDs;
    for (Asset &asset : cells) {
        const QString path = manager.assetFileURL(asset)->toLocalFile();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
            return 1;
        asset.width = bench::cameraJpegWidth;
        asset.height = bench::cameraJpegHeight;
        asset.fileSize = picture.size();
        manager.updateAsset(asset);
        cellIDs.append(asset.id);
    }
    if (!workspace.library.writeSmallThumbnails(cellIDs))
        return 1;
    workspace.activate();
    manager.searchIndex().waitForFinished();
    waitFor([&] { return workspace.content->similarityGraph().keywordIndex().hasCurrentIndex(); });
    workspace.settle();

    const double loadBefore = bench::loadAverage();
    const Memory before = memoryNow();
    std::vector<Memory> after;
    after.reserve(size_t(cycles));
    for (int round = 0; round < cycles; ++round) {
        if (!cycle(workspace, cells[round % cellCount]))
            return 1;
        after.push_back(memoryNow());
    }
    std::printf("Grid to preview and back by Return and Escape, %d cycles, in a window of %dx%d (%s) over %d "
                "assets; load average %.2f before, %.2f after:\n",
                cycles, workspace.window.width(), workspace.window.height(),
                qPrintable(QGuiApplication::platformName()), assetCount, loadBefore, bench::loadAverage());
    std::printf("  before the first cycle: resident %.1f MiB, not backed by a file %.1f MiB (on huge pages %.1f), "
                "live in the allocator %.1f MiB\n",
                before.residentMib, before.anonymousMib, before.hugePagesMib, before.liveMib);
    std::printf("  added since, after cycle:  resident  not backed by a file  on huge pages  live in the allocator\n");
    for (int round = 0; round < cycles; ++round) {
        if (round == 0 || (round + 1) % 10 == 0 || round + 1 == cycles) {
            const Memory &now = after[size_t(round)];
            std::printf("  %4d %+24.1f %+21.1f %+14.1f %+22.1f MiB\n", round + 1, now.residentMib - before.residentMib,
                        now.anonymousMib - before.anonymousMib, now.hugePagesMib - before.hugePagesMib,
                        now.liveMib - before.liveMib);
        }
    }
    const double kept = after.front().anonymousMib - before.anonymousMib;
    const double grown = after.back().liveMib - after[9].liveMib;
    const double residentGrown = after.back().anonymousMib - after[9].anonymousMib;
    const double hugeGrown = after.back().hugePagesMib - after[9].hugePagesMib;
    const double beyondHuge = std::max(0.0, residentGrown - hugeGrown);
    const double firstLive = after.front().liveMib - before.liveMib;
    const QSize area = workspace.content->gridView().size() * workspace.window.devicePixelRatio();
    const double fadeBuffers = 2.0 * area.width() * area.height() * 4 / (1024 * 1024);
    std::printf("  the first cycle keeps %.1f MiB not backed by a file, %.1f MiB of it live objects: %.1f MiB beyond "
                "them (target under the %.1f MiB of one fade's two buffers: %s)\n",
                kept, firstLive, kept - firstLive, fadeBuffers, kept - firstLive < fadeBuffers ? "met" : "NOT met");
    std::printf("  cycles 11 to %d add %.1f MiB not backed by a file with %.1f MiB of new huge pages: %.1f MiB beyond "
                "them (target at most %.0f: %s)\n",
                cycles, residentGrown, hugeGrown, beyondHuge, laterCyclesTargetMib,
                beyondHuge <= laterCyclesTargetMib ? "met" : "NOT met");
    std::printf("  cycles 11 to %d add %.1f MiB of live objects (target at most %.0f: %s)\n", cycles, grown,
                laterCyclesTargetMib, grown <= laterCyclesTargetMib ? "met" : "NOT met");
    QThreadPool::globalInstance()->waitForDone();
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
