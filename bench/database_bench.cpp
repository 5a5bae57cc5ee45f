// Speed and memory of opening a large library: 100,000 assets, each in two folders with three tags
// and a 768-dimension embedding.
//
// The open is timed as the app meets it: open + fetchAllAssets in a fresh process (this program run
// again as a child), so the heap starts empty and every page is touched for the first time. Each round
// runs that child and the sqlite3 command-line tool on the same SELECTs as a process of its own, one
// right after the other, the order alternating between rounds; the summary prints the medians of both
// and their ratio. The child also measures the memory the loaded list keeps (resident size, and the heap
// including its memory-mapped blocks) against the raw bytes of its values, and fills the embedding
// cache's entries from the list to show that they add no copy of the vectors.
//
// The library is built in /tmp when the run starts and deleted when it ends. `--library FILE` measures
// an existing library instead (for profiling), `--make-library FILE` only builds one, and
// `--rounds N` sets the number of rounds (7).
#include "benchsupport.h"

#include "model/embeddingcacheentries.h"
#include "storage/librarydatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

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

// Builds the library file at `url`.
bool makeLibrary(const QUrl &url) {
    LibraryDatabase database;
    if (!database.openDatabase(url))
        return false;
    std::mt19937 random(20250301);
    QList<Uuid> folders;
    QList<Uuid> tags;
    for (int i = 0; i < 20; ++i)
        folders.append(Uuid::create());
    for (int i = 0; i < 50; ++i)
        tags.append(Uuid::create());
    // A thousand assets per transaction: one transaction per asset would spend minutes in fsync, and
    // the measured reads do not depend on how the rows were batched.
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

// What the process holds: resident memory, and the heap's bytes in use including the blocks it maps
// on its own (large allocations, which mallinfo's in-use figure alone leaves out).
struct MemoryUse {
    qint64 resident = 0;
    qint64 heap = 0;

    static MemoryUse now() {
        MemoryUse use;
        QFile status(QStringLiteral("/proc/self/statm"));
        if (status.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = status.readAll().split(' ');
            if (fields.size() > 1)
                use.resident = fields.at(1).toLongLong() * 4096;
        }
        const struct mallinfo2 heap = mallinfo2();
        use.heap = qint64(heap.uordblks + heap.hblkhd);
        return use;
    }
};

// The child: one open + fetchAllAssets in this fresh process, then what the loaded list keeps. Prints
// one line "RESULT <open + fetch ms> <open ms> <resident bytes> <heap bytes> <raw bytes> <cache entry
// bytes> <shared>".
int openAndFetchOnce(const QUrl &url) {
    const MemoryUse before = MemoryUse::now();
    QElapsedTimer clock;
    clock.start();
    Result<QList<Asset>> assets = QList<Asset>();
    double openOnlyMs = 0;
    {
        LibraryDatabase database;
        if (!database.openDatabase(url))
            return 1;
        openOnlyMs = double(clock.nsecsElapsed()) / 1e6;
        assets = database.fetchAllAssets();
    } // closed, as closing is no part of opening: only the list is left
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    if (!assets || assets->size() != assetCount)
        return 1;
    const MemoryUse loaded = MemoryUse::now();
    qint64 raw = 0;
    for (const Asset &asset : *assets)
        raw += rawBytes(asset);

    const QList<std::pair<Uuid, QByteArray>> entries = embeddingCacheEntries(*assets);
    const MemoryUse withCache = MemoryUse::now();
    const bool shared = !entries.isEmpty() && entries.first().second.constData() ==
                                                  assets->first().embedding->constData();
    std::printf("RESULT %.1f %.1f %lld %lld %lld %lld %d\n", openMs, openOnlyMs, static_cast<long long>(loaded.resident - before.resident),
                static_cast<long long>(loaded.heap - before.heap), static_cast<long long>(raw),
                static_cast<long long>(withCache.heap - loaded.heap), int(shared));
    std::fflush(stdout);
    // Freeing 100,000 assets is no part of the measurement either.
    std::_Exit(0);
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

// One measured round of each side.
struct OursRun {
    double openMs = 0;    // open + fetchAllAssets, inside the fresh process
    double openOnlyMs = 0; // of which openDatabase (the schema step)
    double processMs = 0;  // the whole child process, start to exit
    double processCpuMs = 0;
    qint64 resident = 0;
    qint64 heap = 0;
    qint64 raw = 0;
    qint64 cacheEntries = 0;
    bool shared = false;
};
std::vector<OursRun> oursRuns;
std::vector<double> toolMs;
std::vector<double> toolCpuMs;

// The processor time (user and system) of the finished child processes so far. The difference around
// one child is its own: unlike wall time, it hardly moves with what else the machine runs.
double childrenCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::optional<OursRun> runOurs(const QString &path) {
    QProcess child;
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-and-fetch"), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    OursRun run;
    run.processMs = double(clock.nsecsElapsed()) / 1e6;
    run.processCpuMs = childrenCpuMs() - cpuBefore;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 8)
            return std::nullopt;
        run.openMs = fields[1].toDouble();
        run.openOnlyMs = fields[2].toDouble();
        run.resident = fields[3].toLongLong();
        run.heap = fields[4].toLongLong();
        run.raw = fields[5].toLongLong();
        run.cacheEntries = fields[6].toLongLong();
        run.shared = fields[7] == "1";
        return run;
    }
    return std::nullopt;
}

// The tool's wall time; its processor time goes to `toolCpuMs`.
std::optional<double> runTool(const QString &path) {
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral("sqlite3"), {path, fetchAllAssetsQueries()});
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        return std::nullopt;
    const double wallMs = double(clock.nsecsElapsed()) / 1e6;
    toolCpuMs.push_back(childrenCpuMs() - cpuBefore);
    return wallMs;
}

void registerRounds(const QString &path, int rounds) {
    benchmark::RegisterBenchmark(
        "Library/open_and_fetchAllAssets_fresh_process_then_sqlite3_tool",
        [path](benchmark::State &state) {
            int round = 0;
            for (auto _ : state) {
                // Alternating the order spreads whatever the machine is doing over both sides.
                const bool oursFirst = round++ % 2 == 0;
                std::optional<double> tool;
                if (!oursFirst)
                    tool = runTool(path);
                const std::optional<OursRun> ours = runOurs(path);
                if (oursFirst)
                    tool = runTool(path);
                if (!ours || !tool) {
                    state.SkipWithError(ours ? "sqlite3 failed" : "the open in a fresh process failed");
                    return;
                }
                oursRuns.push_back(*ours);
                toolMs.push_back(*tool);
                state.SetIterationTime(ours->openMs / 1000);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds);
}

template <typename Field> double medianOf(Field field) {
    std::vector<double> values;
    for (const OursRun &run : oursRuns)
        values.push_back(double(field(run)));
    return bench::median(values);
}

void printSummary() {
    if (oursRuns.empty())
        return;
    const auto list = [](const std::vector<double> &values) {
        QString text;
        for (const double value : values)
            text += QString::number(value, 'f', 0) + QLatin1Char(' ');
        return text.trimmed();
    };
    std::vector<double> oursOpen;
    std::vector<double> oursProcess;
    for (const OursRun &run : oursRuns) {
        oursOpen.push_back(run.openMs);
        oursProcess.push_back(run.processMs);
    }
    const double open = bench::median(oursOpen);
    const double process = bench::median(oursProcess);
    const double tool = bench::median(toolMs);
    constexpr double mib = 1 << 20;
    const double raw = medianOf([](const OursRun &run) { return run.raw; });
    const double resident = medianOf([](const OursRun &run) { return run.resident; });
    const double heap = medianOf([](const OursRun &run) { return run.heap; });
    const double cache = medianOf([](const OursRun &run) { return run.cacheEntries; });
    const bool shared = std::all_of(oursRuns.begin(), oursRuns.end(), [](const OursRun &run) { return run.shared; });

    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("?");
    std::printf("\nload average while measuring: %s (on %d processors)\n", loadAverage.constData(),
                QThread::idealThreadCount());
    std::printf("%zu rounds, each a fresh process for the open and the sqlite3 tool as its own process, order alternating\n",
                oursRuns.size());
    std::printf("open + fetchAllAssets of %d assets, fresh process (ms): %s\n", assetCount,
                qPrintable(list(oursOpen)));
    std::printf("  the same child process, start to exit (ms):          %s\n", qPrintable(list(oursProcess)));
    std::printf("sqlite3 tool, same SELECTs, whole process (ms):        %s\n", qPrintable(list(toolMs)));
    std::printf("median open + fetchAllAssets %.0f ms (target < 1500 ms: %s); sqlite3 tool %.0f ms; ratio %.2fx "
                "(target <= 2x: %s)\n",
                open, open < 1500 ? "met" : "MISSED", tool, open / tool, open / tool <= 2 ? "met" : "MISSED");
    std::printf("  of which openDatabase (the schema step) %.0f ms; whole child process against the tool: %.0f ms, %.2fx\n",
                medianOf([](const OursRun &run) { return run.openOnlyMs; }), process, process / tool);
    const double oursCpu = medianOf([](const OursRun &run) { return run.processCpuMs; });
    const double toolCpu = bench::median(std::vector<double>(toolCpuMs.begin() + 1, toolCpuMs.end()));
    std::printf("  processor time (user + system) of the whole process: ours %.0f ms, the tool %.0f ms, %.2fx\n",
                oursCpu, toolCpu, oursCpu / toolCpu);
    std::printf("memory of the loaded list: resident %.0f MiB (%.2fx), heap incl. mapped blocks %.0f MiB (%.2fx), "
                "raw values %.0f MiB (target resident <= 1.3x: %s)\n",
                resident / mib, resident / raw, heap / mib, heap / raw, raw / mib,
                resident / raw <= 1.3 ? "met" : "MISSED");
    std::printf("embedding cache entries from the loaded list: %.1f MiB, vectors shared with the assets: %s, "
                "no second read of the database\n",
                cache / mib, shared ? "yes" : "NO");
}

// The value following `flag` among the arguments, if any.
std::optional<QString> argumentAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const std::optional<QString> path = argumentAfter(arguments, QStringLiteral("--open-and-fetch")))
        return openAndFetchOnce(QUrl::fromLocalFile(*path));
    if (const std::optional<QString> path = argumentAfter(arguments, QStringLiteral("--make-library")))
        return makeLibrary(QUrl::fromLocalFile(*path)) ? 0 : 1;

    benchmark::Initialize(&argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "database_bench needs the sqlite3 tool (scripts/deps.sh installs it)\n");
        return 1;
    }
    const int rounds = argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("7")).toInt();
    QTemporaryDir dir(QStringLiteral("/tmp/tarvel-database-bench-XXXXXX"));
    QString path = argumentAfter(arguments, QStringLiteral("--library")).value_or(QString());
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("tarvel.sqlite"));
        std::fprintf(stderr, "Building a library of %d assets in /tmp...\n", assetCount);
        if (!dir.isValid() || !makeLibrary(QUrl::fromLocalFile(path))) {
            std::fprintf(stderr, "database_bench could not build its library\n");
            return 1;
        }
    }
    // Both sides read the file from the page cache, none from the disk.
    if (!runTool(path)) {
        std::fprintf(stderr, "sqlite3 cannot read %s\n", qPrintable(path));
        return 1;
    }
    registerRounds(path, std::max(1, rounds));
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
