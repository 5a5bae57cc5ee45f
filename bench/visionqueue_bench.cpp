// The analysis queue's own cost per asset: everything the library manager does around one vision analysis
// (state changes and notifications, the time-out race, applying the result, the database save, the
// embedding and its save) against a vision server and an embedding server that answer at once. Target:
// under 5 ms per asset. The wall time includes the two database commits of each asset, which wait for the
// disk on the database's thread; the CPU time is the main thread's own work, the loop waiting without
// spinning. The library is built in /tmp when the run starts and deleted when it ends.
#include "library/embeddingsearchcontrol.h"
#include "library/librarymanager.h"
#include "library/visioninferencecontrol.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace tarvel;

namespace {

constexpr int assetsPerRun = 200;

class InstantVision final : public VisionInferenceControl {
public:
    std::optional<QString> resolveSelectedModelId() override { return QStringLiteral("bench-model"); }
    QCoro::Task<std::optional<VisionError>> startServer() override { co_return std::nullopt; }
    QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString, std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
    QCoro::Task<Analysis> analyzeImage(QUrl, CancellationToken) override {
        VisionAnalysisResult result;
        result.platform = QStringLiteral("iOS");
        result.surface = QStringLiteral("App");
        result.screenType = QStringLiteral("Checkout");
        result.colorScheme = QStringLiteral("Light");
        result.navPattern = QStringLiteral("Tab Bar");
        result.componentsCore = {QStringLiteral("Button"), QStringLiteral("Card"), QStringLiteral("List")};
        result.componentsFree = {QStringLiteral("Badge")};
        result.caption = QStringLiteral("A checkout screen with an order summary and a pay button");
        result.confidence = QStringLiteral("high");
        co_return result;
    }
    QCoro::Task<QString> serverStateSummary() override { co_return QStringLiteral("running=true"); }
    QCoro::Task<QStringList> recentServerLogLines() override { co_return QStringList(); }
};

class InstantEmbeddings final : public EmbeddingSearchControl {
public:
    QCoro::Task<Result<QList<float>>> embedText(QString) override { co_return QList<float>(768, 0.036f); }
    QCoro::Task<void> cacheEmbedding(Uuid, QByteArray) override { co_return; }
    QCoro::Task<void> forgetEmbedding(Uuid) override { co_return; }
    QCoro::Task<bool> isServerRunning() override { co_return true; }
    QCoro::Task<qsizetype> cachedEmbeddingCount() override { co_return 0; }
    QCoro::Task<Result<QList<Match>>> semanticSearch(QString, qsizetype, float) override { co_return QList<Match>(); }
};

class Fixture {
public:
    bool make() {
        if (!m_folder.isValid())
            return false;
        m_store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{m_folder.filePath(QStringLiteral("support")), QString()}, SystemClock::instance());
        const Result<Library> library = m_store->createLibrary(
            QStringLiteral("Bench"), folderURL(m_folder.filePath(QStringLiteral("Bench"))), LibraryColor::blue);
        if (!library)
            return false;
        LibraryServices services;
        services.visionInference = &m_vision;
        services.embeddingSearch = &m_embeddings;
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{SystemClock::instance(), m_notifications, database, *m_store, services});
        return bool(blockingWait(manager->openLibrary(*library), std::chrono::minutes(1)));
    }

    // Adds a run's assets to the library (and its database) without analysis.
    QList<Uuid> addAssets() {
        QList<Uuid> ids;
        for (int index = 0; index < assetsPerRun; ++index) {
            Asset asset;
            asset.id = Uuid::create();
            asset.name = QStringLiteral("Screenshot %1").arg(index);
            asset.filePath = QStringLiteral("2025/03/") + asset.name + QStringLiteral(".png");
            asset.dateAdded = asset.dateModified = QDateTime::currentDateTimeUtc();
            if (!blockingWait(database.insertAsset(asset)))
                return {};
            manager->assets.mutate([&asset](AssetList &list) { list.append(asset); });
            ids.append(asset.id);
        }
        return ids;
    }

private:
    QTemporaryDir m_folder;
    NotificationCenter m_notifications;
    std::unique_ptr<LibraryStore> m_store;
    InstantVision m_vision;
    InstantEmbeddings m_embeddings;

public:
    DatabaseManager database;
    std::unique_ptr<LibraryManager> manager;
};

Fixture *fixture = nullptr;

void BM_QueueOverheadPerAsset(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QList<Uuid> ids = fixture->addAssets();
        state.ResumeTiming();
        fixture->manager->enqueueVisionProcessing(ids);
        const VisionQueue &queue = fixture->manager->visionQueue();
        while (queue.queueTotalAtStart().get() > 0 || queue.isLoopRunning().get())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations() * assetsPerRun);
    state.SetLabel(QStringLiteral("%1 assets per run").arg(assetsPerRun).toStdString());
}
BENCHMARK(BM_QueueOverheadPerAsset)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture made;
    if (!made.make()) {
        std::fprintf(stderr, "visionqueue_bench could not open its library\n");
        return 1;
    }
    fixture = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    blockingWait(made.manager->closeLibrary());
    return 0;
}
