// The cost of one edit in a large library: a favourite toggled in a library of 100,000 assets, loaded in
// the library manager from its database. Measures the main-thread part (find the asset, change the list,
// start the write-back), which is what the views wait for, first with no one holding a copy of the asset
// list and then with an observer that keeps each published list as a view's model would. A third
// benchmark times the edit until its write-back has reached the database. The library is built in /tmp
// when the run starts and deleted when it ends.
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarydatabase.h"
#include "storage/librarystore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace tarvel;

namespace {

constexpr int assetCount = 100'000;

// A screenshot as a designer's library holds it: two folders, three tags, a palette and analysis text.
Asset makeAsset(int number, const QList<Uuid> &folders, const QList<Uuid> &tags) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = QStringLiteral("Screenshot 2025-03-01 at 12.%1").arg(number, 6, 10, QLatin1Char('0'));
    asset.filePath = QStringLiteral("2025/03/") + asset.name + QStringLiteral(".png");
    asset.fileSize = 250'000 + number;
    asset.width = 2880;
    asset.height = 1800;
    asset.folderIDs = {folders.at(number % folders.size()), folders.at((number + 1) % folders.size())};
    asset.tagIDs = {tags.at(number % tags.size()), tags.at((number + 3) % tags.size()),
                    tags.at((number + 7) % tags.size())};
    asset.colorPalette = {QStringLiteral("#1E293B"), QStringLiteral("#F8FAFC"), QStringLiteral("#3B82F6")};
    asset.aiLabels = QStringLiteral("screenshot, user interface, text, web page, button");
    asset.ocrText = QStringLiteral("Checkout  Order summary  Subtotal $42.00  Pay now");
    asset.aiCaption = QStringLiteral("A checkout screen with an order summary and a pay button");
    asset.dateAdded = QDateTime::currentDateTimeUtc().addDays(-number % 365);
    asset.dateModified = asset.dateAdded;
    return asset;
}

// A library of `assetCount` assets on disk, opened by a library manager of its own.
class Fixture {
public:
    bool make() {
        if (!m_folder.isValid())
            return false;
        m_store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{m_folder.filePath(QStringLiteral("support")), QString()},
            SystemClock::instance());
        const Result<Library> library =
            m_store->createLibrary(QStringLiteral("Bench"),
                                   folderURL(m_folder.filePath(QStringLiteral("Bench"))), LibraryColor::blue);
        if (!library)
            return false;

        QList<Uuid> folders;
        QList<Uuid> tags;
        for (int index = 0; index < 40; ++index) {
            folders.append(Uuid::create());
            tags.append(Uuid::create());
        }
        QList<Asset> assets;
        assets.reserve(assetCount);
        for (int number = 0; number < assetCount; ++number)
            assets.append(makeAsset(number, folders, tags));
        {
            LibraryDatabase database;
            if (!database.openDatabase(library->databaseURL()) || !database.insertAssets(assets) ||
                !database.closeDatabase())
                return false;
        }

        manager = std::make_unique<LibraryManager>(LibraryManager::Dependencies{
            SystemClock::instance(), m_notifications, database, *m_store, LibraryServices{}});
        if (!blockingWait(manager->openLibrary(*library), std::chrono::minutes(5)))
            return false;
        for (const Asset &asset : manager->assets.get())
            ids.append(asset.id);
        return ids.size() == assetCount;
    }

    // Runs the write-backs started so far to their end, so that no iteration pays for an earlier one's.
    void drain() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            blockingWait(database.currentDatabaseURL());
        }
    }

private:
    QTemporaryDir m_folder;
    NotificationCenter m_notifications;
    std::unique_ptr<LibraryStore> m_store;

public:
    DatabaseManager database;
    std::unique_ptr<LibraryManager> manager; // after what it uses, so it goes first
    QList<Uuid> ids;                         // in list order
};

Fixture *fixture = nullptr;

// The asset toggled: the first, the middle or the last of the list (the scan for it is the longest).
Uuid toggledAsset(const benchmark::State &state) {
    return fixture->ids.at(qsizetype(state.range(0)) * (assetCount - 1) / 2);
}

void timeToggles(benchmark::State &state) {
    const Uuid id = toggledAsset(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture->manager->toggleFavorite(id);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        fixture->drain();
    }
}

void BM_ToggleFavoriteOnMainThread(benchmark::State &state) {
    timeToggles(state);
}

// A view that keeps the list it was given shares it, so the next change must copy the whole list first.
void BM_ToggleFavoriteWhileAViewHoldsTheList(benchmark::State &state) {
    QObject view;
    QList<Asset> shown = fixture->manager->assets.get();
    fixture->manager->assets.observe(&view, [&shown](const QList<Asset> &assets) { shown = assets; });
    timeToggles(state);
}

void BM_ToggleFavoriteUntilWritten(benchmark::State &state) {
    const Uuid id = toggledAsset(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture->manager->toggleFavorite(id);
        fixture->drain();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

} // namespace

BENCHMARK(BM_ToggleFavoriteOnMainThread)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToggleFavoriteWhileAViewHoldsTheList)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToggleFavoriteUntilWritten)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "Building a library of %d assets in /tmp...\n", assetCount);
    Fixture made;
    if (!made.make()) {
        std::fprintf(stderr, "librarymanager_bench could not build its library\n");
        return 1;
    }
    fixture = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    blockingWait(made.manager->closeLibrary());
    return 0;
}
