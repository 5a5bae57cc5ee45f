// Speed and memory of opening a large library: 100,000 assets, each in two folders with three tags
// and a 768-dimension embedding. Times open + fetchAllAssets and fetchEmbeddings, next to the sqlite3
// command-line tool running the same SELECTs on the same (cached) file, and compares the memory the
// loaded list takes with the raw bytes of the values it holds. The library is built in /tmp when the
// run starts and deleted when it ends.
#include "storage/librarydatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

using namespace tarvel;

namespace {

constexpr int assetCount = 100'000;
constexpr int embeddingDimensions = 768;

// What a screenshot analysed by the vision model looks like in a library.
Asset makeAsset(int number, std::mt19937 &random, const QList<Uuid> &folders, const QList<Uuid> &tags) {
    const auto pick = [&](const QList<Uuid> &ids) {
        return ids.at(int(random() % ids.size()));
    };
    Asset asset;
    asset.id = Uuid::create();
    asset.name = QStringLiteral("Screenshot 2025-03-01 at 12.%1").arg(number, 6, 10, QLatin1Char('0'));
    asset.filePath = QStringLiteral("2025/03/") + asset.name + QStringLiteral(".png");
    asset.fileHash =
        QStringLiteral("%1").arg(quint64(random()) * quint64(random()), 32, 16, QLatin1Char('0'));
    asset.fileSize = 250'000 + random() % 2'000'000;
    asset.width = 2880;
    asset.height = 1800;
    asset.folderIDs = {pick(folders), pick(folders)};
    if (asset.folderIDs.at(0) == asset.folderIDs.at(1))
        asset.folderIDs.removeLast();
    while (asset.tagIDs.size() < 3) {
        const Uuid tag = pick(tags);
        if (!asset.tagIDs.contains(tag))
            asset.tagIDs.append(tag);
    }
    asset.isFavorite = number % 7 == 0;
    asset.colorPalette = {QStringLiteral("#1E293B"), QStringLiteral("#F8FAFC"), QStringLiteral("#3B82F6"),
                          QStringLiteral("#EF4444"), QStringLiteral("#22C55E")};
    asset.aiLabels = QStringLiteral("screenshot, user interface, text, web page, button");
    asset.ocrText = QStringLiteral("Checkout  Order summary  Subtotal $42.00  Shipping Free  Pay now");
    QByteArray embedding(embeddingDimensions * int(sizeof(float)), Qt::Uninitialized);
    std::uniform_real_distribution<float> component(-1, 1);
    for (int i = 0; i < embeddingDimensions; ++i) {
        const float value = component(random);
        std::memcpy(embedding.data() + i * sizeof(float), &value, sizeof value);
    }
    asset.embedding = embedding;
    asset.aiPlatform = QStringLiteral("web");
    asset.aiSurface = QStringLiteral("website");
    asset.aiScreenType = QStringLiteral("checkout");
    asset.aiColorScheme = QStringLiteral("light");
    asset.aiNavPattern = QStringLiteral("top bar");
    asset.aiComponentsCore = {QStringLiteral("button"), QStringLiteral("card"), QStringLiteral("text field")};
    asset.aiComponentsFree = {QStringLiteral("order summary")};
    asset.aiCaption = QStringLiteral("A checkout page with an order summary and a pay button");
    asset.aiConfidence = QStringLiteral("0.86");
    asset.aiModelId = QStringLiteral("qwen2.5-vl-3b");
    asset.aiProcessedAt = QDateTime::fromMSecsSinceEpoch(1'740'000'000'000 + number * 1000, Qt::UTC);
    asset.aiSummary = QStringLiteral("Checkout page, light theme, order summary on the right");
    asset.uiElementTags = {{QStringLiteral("button"), 0.91f, TagConfidence::high},
                           {QStringLiteral("card"), 0.74f, TagConfidence::medium}};
    asset.highLevelTags = {{QStringLiteral("commerce"), 0.88f, TagConfidence::high}};
    asset.sourceURL = QUrl(QStringLiteral("https://shop.example.com/checkout?step=%1").arg(number));
    asset.sourceTitle = QStringLiteral("Checkout - Example Shop");
    asset.dateAdded = QDateTime::fromMSecsSinceEpoch(1'735'000'000'000 + qint64(number) * 60'000, Qt::UTC);
    asset.dateModified = asset.dateAdded;
    return asset;
}

// The bytes of the values an asset holds, in their in-memory form (UTF-16 text, 16-byte ids, the
// embedding bytes, 8 bytes per number and date, 1 per flag), without any container overhead.
qint64 rawBytes(const Asset &asset) {
    const auto text = [](const QString &value) {
        return qint64(value.size()) * 2;
    };
    const auto optionalText = [&](const std::optional<QString> &value) {
        return value ? text(*value) : 0;
    };
    const auto texts = [&](const QStringList &values) {
        qint64 sum = 0;
        for (const QString &value : values)
            sum += text(value);
        return sum;
    };
    const auto scoredTags = [&](const QList<ScoredTag> &values) {
        qint64 sum = 0;
        for (const ScoredTag &value : values)
            sum += text(value.tag) + 4 + 1;
        return sum;
    };
    return 16 + text(asset.name) + 1 + text(asset.filePath) + text(asset.fileHash) + 3 * 8 +
           (asset.duration ? 8 : 0) + 16 * (asset.folderIDs.size() + asset.tagIDs.size()) + 2 +
           text(asset.notes) + 8 + texts(asset.colorPalette) + text(asset.aiLabels) + text(asset.ocrText) +
           (asset.embedding ? asset.embedding->size() : 0) + optionalText(asset.aiPlatform) +
           optionalText(asset.aiSurface) + optionalText(asset.aiScreenType) +
           optionalText(asset.aiContentSubtype) + optionalText(asset.aiColorScheme) +
           optionalText(asset.aiNavPattern) + texts(asset.aiComponentsCore) + texts(asset.aiComponentsFree) +
           optionalText(asset.aiCaption) + optionalText(asset.aiConfidence) + optionalText(asset.aiModelId) +
           (asset.aiProcessedAt ? 8 : 0) + text(asset.aiSummary) + scoredTags(asset.uiElementTags) +
           scoredTags(asset.highLevelTags) + (asset.sourceURL ? text(asset.sourceURL->toString()) : 0) +
           optionalText(asset.sourceTitle) + 2 * 8;
}

struct Fixture {
    QTemporaryDir dir{QStringLiteral("/tmp/tarvel-database-bench-XXXXXX")};
    QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("tarvel.sqlite")));

    bool make() {
        LibraryDatabase database;
        if (!dir.isValid() || !database.openDatabase(url))
            return false;
        std::mt19937 random(20250301);
        QList<Uuid> folders;
        QList<Uuid> tags;
        for (int i = 0; i < 20; ++i)
            folders.append(Uuid::create());
        for (int i = 0; i < 50; ++i)
            tags.append(Uuid::create());
        // A thousand assets per transaction: one transaction per asset would spend minutes in fsync,
        // and the measured reads do not depend on how the rows were batched.
        constexpr int batchSize = 1000;
        for (int first = 0; first < assetCount; first += batchSize) {
            QList<Asset> batch;
            for (int i = first; i < first + batchSize; ++i)
                batch.append(makeAsset(i, random, folders, tags));
            if (const VoidResult written = database.insertAssets(batch); !written) {
                std::fprintf(stderr, "%s\n", qPrintable(written.error()));
                return false;
            }
        }
        return bool(database.closeDatabase());
    }
};

// The first iteration of each benchmark (in a fresh process, the heap still has to grow) and the
// fastest one, for the summary.
struct Timing {
    double first = -1;
    double fastest = std::numeric_limits<double>::infinity();
};
Timing openAndFetch;
Timing embeddings;
Timing commandLine;

// `work` returns what it loaded, freed only after the clock has stopped: freeing is not loading.
template <typename Work> void timeIterations(benchmark::State &state, Timing &timing, Work work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto loaded = work(state);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(loaded);
        if (timing.first < 0)
            timing.first = elapsed.count();
        timing.fastest = std::min(timing.fastest, elapsed.count());
        state.SetIterationTime(elapsed.count());
    }
}

// The SELECTs that fetchAllAssets runs.
QString fetchAllAssetsQueries() {
    return QStringLiteral(
        "SELECT id, name, fileType, filePath, fileHash, fileSize, width, height, duration, "
        "folderID, isFavorite, isInTrash, notes, rating, colorPalette, aiLabels, ocrText, "
        "embedding, aiPlatform, aiSurface, aiScreenType, aiContentSubtype, aiColorScheme, "
        "aiNavPattern, aiComponentsCoreJSON, aiComponentsFreeJSON, aiCaption, aiConfidence, "
        "aiModelId, aiProcessedAt, aiSummary, uiElementTagsJSON, highLevelTagsJSON, sourceURL, "
        "sourceTitle, dateAdded, dateModified FROM assets;\n"
        "SELECT assetID, tagID FROM assetTags ORDER BY assetID, tagID;\n"
        "SELECT assetID, folderID FROM assetFolders ORDER BY assetID, folderID;\n");
}

void registerBenchmarks(const Fixture &fixture) {
    const QUrl url = fixture.url;
    benchmark::RegisterBenchmark("Library/open_and_fetchAllAssets",
                                 [url](benchmark::State &state) {
                                     timeIterations(state, openAndFetch, [&url](benchmark::State &s) {
                                         // Closing is not part of opening either.
                                         auto database = std::make_unique<LibraryDatabase>();
                                         if (!database->openDatabase(url))
                                             s.SkipWithError("open failed");
                                         Result<QList<Asset>> assets = database->fetchAllAssets();
                                         if (!assets || assets->size() != assetCount)
                                             s.SkipWithError("fetch failed");
                                         return std::make_pair(std::move(database), std::move(assets));
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);

    benchmark::RegisterBenchmark("Library/fetchEmbeddings",
                                 [url](benchmark::State &state) {
                                     LibraryDatabase database;
                                     if (!database.openDatabase(url))
                                         state.SkipWithError("open failed");
                                     timeIterations(state, embeddings, [&database](benchmark::State &s) {
                                         auto pairs = database.fetchEmbeddings();
                                         if (!pairs || pairs->size() != assetCount)
                                             s.SkipWithError("fetch failed");
                                         return pairs;
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);

    const QString path = url.toLocalFile();
    benchmark::RegisterBenchmark(
        "Library/sqlite3_command_line_same_selects",
        [path](benchmark::State &state) {
            timeIterations(state, commandLine, [&path](benchmark::State &s) {
                QProcess tool;
                tool.setStandardOutputFile(QProcess::nullDevice());
                tool.start(QStringLiteral("sqlite3"), {path, fetchAllAssetsQueries()});
                if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
                    s.SkipWithError("sqlite3 failed");
                return tool.exitCode();
            });
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
}

void printMemory(const QUrl &url) {
    const size_t before = mallinfo2().uordblks;
    Result<QList<Asset>> assets = QList<Asset>();
    {
        LibraryDatabase database;
        if (!database.openDatabase(url))
            return;
        assets = database.fetchAllAssets();
    } // closed: the connections' caches are gone, only the list is left
    const size_t after = mallinfo2().uordblks;
    if (!assets)
        return;
    qint64 raw = 0;
    for (const Asset &asset : *assets)
        raw += rawBytes(asset);
    const double listMiB = double(after - before) / (1 << 20);
    const double rawMiB = double(raw) / (1 << 20);
    std::printf("Memory of the loaded list: %.0f MiB for %.0f MiB of raw values: %.2fx (target <= 1.5x)\n",
                listMiB, rawMiB, listMiB / rawMiB);
}

void printSummary(const QUrl &url) {
    std::printf("\nopen + fetchAllAssets of %d assets: fastest %.0f ms, first %.0f ms (target < 1000 ms)\n",
                assetCount, openAndFetch.fastest * 1000, openAndFetch.first * 1000);
    std::printf("sqlite3 tool, same SELECTs: fastest %.0f ms: ours takes %.2fx (target <= 2x)\n",
                commandLine.fastest * 1000, openAndFetch.fastest / commandLine.fastest);
    std::printf("fetchEmbeddings: fastest %.0f ms, first %.0f ms\n", embeddings.fastest * 1000,
                embeddings.first * 1000);
    printMemory(url);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "database_bench needs the sqlite3 tool (scripts/deps.sh installs it)\n");
        return 1;
    }
    std::fprintf(stderr, "Building a library of %d assets in /tmp...\n", assetCount);
    Fixture fixture;
    if (!fixture.make()) {
        std::fprintf(stderr, "database_bench could not build its library\n");
        return 1;
    }
    registerBenchmarks(fixture);
    benchmark::RunSpecifiedBenchmarks();
    printSummary(fixture.url);
    benchmark::Shutdown();
    return 0;
}
