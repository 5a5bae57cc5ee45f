// Speed and memory of opening a large library: 100,000 assets, each in two folders with three tags
// and a 768-dimension embedding.
//
// The open is measured as the user meets it: a fresh process (this program run again as a child) opens
// the library folder the way the app does, through a library manager's openLibrary, which loads the
// asset list, the folders, tags and smart collections. Its reference is the sqlite3 command-line tool
// reading the same rows in a process of its own. Both are measured from outside, whole process against
// whole process: wall time from start to exit, processor time (user + system, from wait4), peak
// resident memory (the child's VmHWM, ru_maxrss) and minor page faults. Our peak memory is set against
// the raw bytes of the values loaded. Each round runs both, one right after the other, the order
// alternating between rounds, first on every core the bench may use and then pinned to two of them
// (the last two of its affinity set). Medians, worst rounds and the load average are printed.
//
// The search index is built when first asked for (the views ask once they show the list), so no part of it
// counts in the open's figures. A third child per round opens the library and builds the index too, and its
// peak memory is printed beside the open's: what the library takes once it can be searched.
//
// The library is built in /tmp when the run starts and deleted when it ends. `--library FOLDER` measures
// an existing library folder instead (for profiling), `--make-library FOLDER` only builds one,
// `--open-library FOLDER [--with-search-index]` is one child's open (`--check-library FOLDER` the unmeasured check of what it
// loads), and `--rounds N` sets the number of rounds (7).
#include "benchsupport.h"

#include "library/librarymanager.h"
#include "model/embeddingcacheentries.h"
#include "platform/blockingwait.h"
#include "platform/freememory.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarydatabase.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
           scoredTags(asset.highLevelTags) + text(asset.sourceURL.encodedText()) +
           optionalText(asset.sourceTitle) + 2 * 8;
}

// Builds a library folder at `folder` (registered in a support folder of its own, thrown away).
bool makeLibrary(const QString &folder) {
    QTemporaryDir support;
    LibraryStore store(LibraryStore::Folders{support.path(), QString()}, SystemClock::instance());
    const Result<Library> library =
        store.createLibrary(QStringLiteral("Bench"), folderURL(folder), LibraryColor::blue);
    if (!library)
        return false;
    LibraryDatabase database;
    if (!database.openDatabase(library->databaseURL()))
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

QString databasePath(const QString &libraryFolder) {
    Library library;
    library.path = folderURL(libraryFolder);
    return library.databaseURL().toLocalFile();
}

// The library folder `folder` opened the way the app opens it, in this process: a library manager of
// its own (own support folder, stand-in services) and its openLibrary. Calls `opened` with the manager
// once the open returns; false when the library cannot be opened or read.
template <typename Opened> bool openLibraryAsTheAppDoes(const QString &folder, Opened opened) {
    QTemporaryDir support;
    LibraryStore store(LibraryStore::Folders{support.path(), QString()}, SystemClock::instance());
    const Result<Library> library = store.openExistingLibrary(folderURL(folder));
    if (!library)
        return false;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryManager manager(LibraryManager::Dependencies{SystemClock::instance(), notifications, database,
                                                        store, LibraryServices{}});
    if (!blockingWait(manager.openLibrary(*library), std::chrono::minutes(5)))
        return false;
    return opened(manager);
}

// The measured child: the app's open of the library in this fresh process and nothing else. Prints one
// line "RESULT <open ms>" and ends at once: closing the library and freeing 100,000 assets is no part
// of the open, and neither are the checks below (they run in a child of their own, unmeasured).
int openLibraryOnce(const QString &folder, bool withSearchIndex) {
    QElapsedTimer clock;
    clock.start();
    const bool opened = openLibraryAsTheAppDoes(folder, [&](LibraryManager &manager) {
        if (withSearchIndex)
            manager.searchIndex().waitForFinished();
        std::printf("\nRESULT %.1f\n", double(clock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        std::_Exit(0);
        return true;
    });
    return opened ? 0 : 1;
}

// The checks of the loaded list, in a child that is not measured: every asset is there, the raw bytes
// of the values, and whether the embedding cache's entries share the loaded vectors. Prints one line
// "CHECK <raw bytes> <vectors shared>".
int checkLibraryOnce(const QString &folder) {
    const bool checked = openLibraryAsTheAppDoes(folder, [](LibraryManager &manager) {
        const AssetList assets = manager.assets.get();
        if (assets.size() != assetCount)
            return false;
        qint64 raw = 0;
        for (const Asset &asset : assets)
            raw += rawBytes(asset);
        const QList<std::pair<Uuid, QByteArray>> entries = embeddingCacheEntries(assets);
        const bool shared =
            !entries.isEmpty() && entries.first().second.constData() == assets.first().embedding->constData();
        std::printf("\nCHECK %lld %d\n", static_cast<long long>(raw), int(shared));
        std::fflush(stdout);
        std::_Exit(0);
        return true;
    });
    return checked ? 0 : 1;
}

// One child process as seen from outside.
struct ChildRun {
    double wallMs = 0;
    double cpuMs = 0;     // user + system
    double peakBytes = 0; // ru_maxrss: the child's VmHWM
    double minorFaults = 0;
    QByteArray output;
};

// Runs `program` with `arguments` as a child on `cores` (all the bench's own when empty), waits for it
// and returns what wait4 reports about it alone; none when it fails. Its output is kept when
// `keepOutput`, else dropped (the tool prints every row). Its peak memory counts the few MiB it shares
// with this process between the fork and the exec.
std::optional<ChildRun> runChild(const QString &program, const QStringList &arguments,
                                 const std::optional<cpu_set_t> &cores, bool keepOutput) {
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int output = memfd_create("child-output", 0);
    const int devNull = open("/dev/null", O_WRONLY);
    if (output < 0 || devNull < 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (cores)
            sched_setaffinity(0, sizeof *cores, &*cores);
        dup2(keepOutput ? output : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    const bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    ChildRun run;
    run.wallMs = bench::millisecondsSince(start);
    close(devNull);
    QFile captured;
    if (waited && captured.open(output, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        captured.seek(0);
        run.output = captured.readAll();
    } else {
        close(output);
    }
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto ms = [](const timeval &time) {
        return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakBytes = double(usage.ru_maxrss) * 1024;
    run.minorFaults = double(usage.ru_minflt);
    return run;
}

// The SELECTs of the app's open: the asset rows and their links, folders, tags and smart collections.
QString openQueries() {
    return QStringLiteral(
        "SELECT id, name, fileType, filePath, fileHash, fileSize, width, height, duration, "
        "folderID, isFavorite, isInTrash, notes, rating, colorPalette, aiLabels, ocrText, "
        "embedding, aiPlatform, aiSurface, aiScreenType, aiContentSubtype, aiColorScheme, "
        "aiNavPattern, aiComponentsCoreJSON, aiComponentsFreeJSON, aiCaption, aiConfidence, "
        "aiModelId, aiProcessedAt, aiSummary, uiElementTagsJSON, highLevelTagsJSON, sourceURL, "
        "sourceTitle, dateAdded, dateModified FROM assets;\n"
        "SELECT assetID, tagID FROM assetTags ORDER BY assetID, tagID;\n"
        "SELECT assetID, folderID FROM assetFolders ORDER BY assetID, folderID;\n"
        "SELECT * FROM folders; SELECT * FROM tags; SELECT * FROM smartCollections;\n");
}

// The rounds of one core setting.
struct Rounds {
    std::vector<ChildRun> ours;
    std::vector<ChildRun> tool;
    std::vector<double> openMs; // inside our child
    std::vector<ChildRun> indexed; // ours, waiting for the search index as well
};

// What the unmeasured check found of the loaded list.
struct LoadCheck {
    double rawBytes = 0;
    bool shared = false; // the embedding cache's entries share the loaded vectors
};

std::optional<Rounds> measure(const QString &folder, int roundCount, const std::optional<cpu_set_t> &cores) {
    Rounds rounds;
    const QString self = QCoreApplication::applicationFilePath();
    for (int round = 0; round < roundCount; ++round) {
        // Alternating the order spreads whatever the machine is doing over both sides.
        const bool oursFirst = round % 2 == 0;
        std::optional<ChildRun> ours;
        std::optional<ChildRun> tool;
        const auto runTool = [&] {
            tool = runChild(QStringLiteral("sqlite3"), {databasePath(folder), openQueries()}, cores, false);
        };
        if (!oursFirst)
            runTool();
        ours = runChild(self, {QStringLiteral("--open-library"), folder}, cores, true);
        if (oursFirst)
            runTool();
        const std::optional<ChildRun> indexed =
            runChild(self, {QStringLiteral("--open-library"), folder, QStringLiteral("--with-search-index")}, cores, true);
        if (!ours || !tool || !indexed) {
            std::fprintf(stderr, "%s failed\n", !tool ? "the sqlite3 tool" : "the open in a fresh process");
            return std::nullopt;
        }
        const qsizetype result = ours->output.lastIndexOf("RESULT ");
        const QList<QByteArray> fields = ours->output.mid(result).trimmed().split(' ');
        if (result < 0 || fields.size() != 2)
            return std::nullopt;
        rounds.openMs.push_back(fields[1].toDouble());
        rounds.ours.push_back(*ours);
        rounds.tool.push_back(*tool);
        rounds.indexed.push_back(*indexed);
        std::fprintf(stderr,
                     "  round %d: ours %.0f ms wall, %.0f ms CPU; sqlite3 %.0f ms wall, %.0f ms CPU\n",
                     round + 1, ours->wallMs, ours->cpuMs, tool->wallMs, tool->cpuMs);
    }
    return rounds;
}

bench::RoundTimes summarise(const std::vector<ChildRun> &runs, double ChildRun::*field) {
    std::vector<double> values;
    for (const ChildRun &run : runs)
        values.push_back(run.*field);
    return {bench::median(values), *std::max_element(values.begin(), values.end())};
}

void printRounds(const char *title, const Rounds &rounds, const LoadCheck &check, double wallTarget) {
    constexpr double mib = 1 << 20;
    std::printf("\n%s: %zu rounds, load average %.2f\n", title, rounds.ours.size(), bench::loadAverage());
    const auto line = [&](const char *figure, double ChildRun::*field, double scale, const char *unit,
                          double target) {
        const bench::RoundTimes ours = summarise(rounds.ours, field);
        const bench::RoundTimes tool = summarise(rounds.tool, field);
        const double ratio = ours.median / tool.median;
        std::printf("  %-24s ours median %9.1f %s (worst %9.1f)   sqlite3 median %8.1f %s (worst %8.1f)   "
                    "ratio %5.2fx",
                    figure, ours.median / scale, unit, ours.worst / scale, tool.median / scale, unit,
                    tool.worst / scale, ratio);
        if (target > 0)
            std::printf("  (target <= %.0fx: %s)", target, ratio <= target ? "met" : "MISSED");
        std::printf("\n");
    };
    line("whole process, wall", &ChildRun::wallMs, 1, "ms ", wallTarget);
    line("processor time", &ChildRun::cpuMs, 1, "ms ", 2);
    line("peak memory (VmHWM)", &ChildRun::peakBytes, mib, "MiB", 0);
    line("minor page faults", &ChildRun::minorFaults, 1, "   ", 0);
    const bench::RoundTimes peak = summarise(rounds.ours, &ChildRun::peakBytes);
    std::printf(
        "  peak memory against the raw bytes of the values loaded (%.0f MiB): median %.2fx, worst %.2fx "
        "(target <= 1.3x: %s)\n",
        check.rawBytes / mib, peak.median / check.rawBytes, peak.worst / check.rawBytes,
        peak.median / check.rawBytes <= 1.3 ? "met" : "MISSED");
    const bench::RoundTimes indexedPeak = summarise(rounds.indexed, &ChildRun::peakBytes);
    std::printf("  peak memory once the search index is built as well: median %.1f MiB (worst %.1f), %.2fx the raw "
                "bytes\n",
                indexedPeak.median / mib, indexedPeak.worst / mib, indexedPeak.median / check.rawBytes);
    std::printf(
        "  openLibrary inside our process: median %.0f ms (worst %.0f); embedding cache entries share "
        "the loaded vectors: %s\n",
        bench::median(rounds.openMs), *std::max_element(rounds.openMs.begin(), rounds.openMs.end()),
        check.shared ? "yes" : "NO");
}

// Runs the unmeasured check of the loaded list in a child of its own.
std::optional<LoadCheck> checkLoadedList(const QString &folder) {
    const std::optional<ChildRun> run =
        runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--check-library"), folder},
                 std::nullopt, true);
    if (!run)
        return std::nullopt;
    const qsizetype result = run->output.lastIndexOf("CHECK ");
    const QList<QByteArray> fields = run->output.mid(result).trimmed().split(' ');
    if (result < 0 || fields.size() != 3)
        return std::nullopt;
    return LoadCheck{fields[1].toDouble(), fields[2] == "1"};
}

cpu_set_t allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    return allowed;
}

// The last two processors this process may run on: the two-core figures run there.
std::optional<cpu_set_t> lastTwoCores() {
    const cpu_set_t allowed = allowedCores();
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < 2; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return taken == 2 ? std::optional(two) : std::nullopt;
}

QString coreList(const cpu_set_t &cores) {
    QStringList list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cores))
            list.append(QString::number(cpu));
    }
    return list.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const std::optional<QString> folder = bench::argumentAfter(arguments, QStringLiteral("--open-library"))) {
        // As the app's process does.
        limitHeapsForThreads();
        return openLibraryOnce(*folder, arguments.contains(QStringLiteral("--with-search-index")));
    }
    if (const std::optional<QString> folder = bench::argumentAfter(arguments, QStringLiteral("--check-library")))
        return checkLibraryOnce(*folder);
    if (const std::optional<QString> folder = bench::argumentAfter(arguments, QStringLiteral("--make-library")))
        return makeLibrary(*folder) ? 0 : 1;

    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "database_bench needs the sqlite3 tool (scripts/deps.sh installs it)\n");
        return 1;
    }
    const int roundCount = std::max(
        1, bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("7")).toInt());
    QTemporaryDir dir(QStringLiteral("/tmp/tarvel-database-bench-XXXXXX"));
    QString folder = bench::argumentAfter(arguments, QStringLiteral("--library")).value_or(QString());
    if (folder.isEmpty()) {
        folder = dir.filePath(QStringLiteral("Bench"));
        std::fprintf(stderr, "Building a library of %d assets in /tmp...\n", assetCount);
        if (!dir.isValid() || !makeLibrary(folder)) {
            std::fprintf(stderr, "database_bench could not build its library\n");
            return 1;
        }
    }
    // Both sides read the file from the page cache, none from the disk.
    if (!runChild(QStringLiteral("sqlite3"), {databasePath(folder), openQueries()}, std::nullopt, false)) {
        std::fprintf(stderr, "sqlite3 cannot read %s\n", qPrintable(databasePath(folder)));
        return 1;
    }
    const std::optional<LoadCheck> check = checkLoadedList(folder);
    if (!check) {
        std::fprintf(stderr, "the check of the loaded list failed\n");
        return 1;
    }
    const std::optional<cpu_set_t> twoCores = lastTwoCores();
    std::fprintf(stderr, "On every core of the bench:\n");
    const std::optional<Rounds> everyCore = measure(folder, roundCount, std::nullopt);
    if (!everyCore)
        return 1;
    std::optional<Rounds> pinned;
    if (twoCores) {
        std::fprintf(stderr, "Pinned to cores %s:\n", qPrintable(coreList(*twoCores)));
        pinned = measure(folder, roundCount, twoCores);
        if (!pinned)
            return 1;
    }
    std::printf(
        "Opening a library of %d assets: a fresh process of ours (openLibrary) against the sqlite3 tool "
        "reading the same rows, each a whole process\n",
        assetCount);
    printRounds(qPrintable(QStringLiteral("every core of the bench (%1)").arg(coreList(allowedCores()))),
                *everyCore, *check, 0);
    if (pinned)
        printRounds(qPrintable(QStringLiteral("pinned to two cores (%1)").arg(coreList(*twoCores))), *pinned,
                    *check, 2);
    return 0;
}
