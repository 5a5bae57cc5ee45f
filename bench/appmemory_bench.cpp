// The app's resident memory with a library of 100,000 assets shown, against the raw bytes of the rows it read.
//
// Each round starts the app in a fresh process as a user starts it, reopening a library made by
// `database_bench --make-library` (each asset with two folders, three tags and a 768-dimension embedding),
// its window on an X screen (Xvfb). The app reports (TARVEL_REPORT_MEMORY) once it holds what a session holds
// when it has settled: the grid painted with the thumbnails of every cell in view, the stored embeddings
// loaded and the search index built, with the bytes of decoded pixels its thumbnail cache holds. Its resident
// memory (VmRSS) is read then from outside, and the thumbnail cache's bytes, which depend on the window's
// size and the memory the machine has, are set apart: the rest is what the library costs.
//
// The reference is the raw bytes of the rows the app reads: for every value of the assets table and of the
// asset-folder and asset-tag links, its bytes as the `sqlite3` tool reads them (the length of a text or a blob,
// eight bytes for a number), embeddings included. Target: at most 1.5 times that. The median, the worst round
// and the load average are printed.
//
// Options: `--tarvel PATH` (default: the program built beside this one), `--library FILE` a database made by
// `database_bench --make-library` (default: made in /tmp by that program, which takes a minute), `--rounds N`
// (3), `--verbose` (the app's output on stderr).
#include "appprocess.h"
#include "benchsupport.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr int settleTimeoutMs = 120'000;
constexpr double mib = 1024.0 * 1024.0;
constexpr double targetRatio = 1.5;

// What the sqlite3 tool prints for `sql` on the database, trimmed; none when it fails.
std::optional<QByteArray> sqliteOutput(const QString &database, const QString &sql) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), database, sql});
    if (!tool.waitForFinished(300'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput().trimmed();
}

// The bytes of every value of `table`, as the sqlite3 tool reads them.
std::optional<qint64> tableRawBytes(const QString &database, const QString &table) {
    const std::optional<QByteArray> columns =
        sqliteOutput(database, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    if (!columns || columns->isEmpty())
        return std::nullopt;
    QStringList terms;
    for (const QByteArray &column : columns->split('\n')) {
        const QString name = QString::fromUtf8(column.trimmed());
        terms << QStringLiteral("CASE typeof(\"%1\") WHEN 'null' THEN 0 WHEN 'integer' THEN 8 WHEN 'real' THEN 8 "
                                "ELSE length(CAST(\"%1\" AS BLOB)) END")
                     .arg(name);
    }
    const std::optional<QByteArray> sum = sqliteOutput(
        database, QStringLiteral("SELECT sum(%1) FROM \"%2\"").arg(terms.join(QStringLiteral(" + ")), table));
    bool isNumber = false;
    const qint64 bytes = sum ? sum->toLongLong(&isNumber) : 0;
    return isNumber ? std::optional<qint64>(bytes) : std::nullopt;
}

// The raw bytes of the rows the app reads of its assets: the assets and their folder and tag links.
std::optional<qint64> rowsRawBytes(const QString &database) {
    qint64 total = 0;
    for (const QString &table : {QStringLiteral("assets"), QStringLiteral("assetFolders"), QStringLiteral("assetTags")}) {
        const std::optional<qint64> bytes = tableRawBytes(database, table);
        if (!bytes)
            return std::nullopt;
        total += *bytes;
    }
    return total;
}

// One round's reading of the settled app.
struct Reading {
    double residentBytes = 0;
    double thumbnailCacheBytes = 0;
    double anonymousBytes = 0; // of the resident memory, what no file backs (the heap among it)
};

// Starts the app, waits for its settled report and reads its memory; ends it after.
std::optional<Reading> readSettledApp(const QString &program, const QProcessEnvironment &environment, bool verbose) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {});
    std::optional<Reading> reading;
    QElapsedTimer clock;
    clock.start();
    while (!reading && clock.elapsed() < settleTimeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(settleTimeoutMs))
            break;
        while (!reading && process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (verbose)
                std::fprintf(stderr, "%8.1f ms  %s\n", double(clock.nsecsElapsed()) / 1e6, line.constData());
            if (!line.startsWith("memory settled "))
                continue;
            const QString pid = QString::number(process.processId());
            const qint64 resident = bench::statusKilobytes("VmRSS:", pid);
            const qint64 anonymous = bench::statusKilobytes("RssAnon:", pid);
            if (resident < 0)
                break;
            reading = Reading{double(resident) * 1024, line.mid(int(qstrlen("memory settled "))).toDouble(),
                              double(anonymous) * 1024};
        }
    }
    bench::endProcess(process, 10'000);
    return reading;
}

} // namespace

int main(int argc, char **argv) {
    // The library folder's thumbnails are painted with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QDir here(QCoreApplication::applicationDirPath());
    const QString program =
        bench::argumentAfter(arguments, QStringLiteral("--tarvel")).value_or(here.filePath(QStringLiteral("../src/tarvel")));
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "appmemory_bench needs the program: build the target tarvel, or pass --tarvel PATH\n");
        return 1;
    }
    const bool verbose = arguments.contains(QStringLiteral("--verbose"));
    const int rounds =
        std::max(1, bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("3")).toInt());
    QTemporaryDir libraryRoot(QStringLiteral("/tmp/tarvel-memory-library-XXXXXX"));
    const std::optional<QString> libraryFolder = bench::makeLibraryFolder(
        libraryRoot.filePath(QStringLiteral("Large Library")), bench::argumentAfter(arguments, QStringLiteral("--library")));
    if (!libraryFolder) {
        std::fprintf(stderr, "appmemory_bench could not prepare the large library\n");
        return 1;
    }
    const QString database = QDir(*libraryFolder).filePath(QStringLiteral("tarvel.sqlite"));
    const std::optional<qint64> rawBytes = rowsRawBytes(database);
    const QByteArray assetCount = sqliteOutput(database, QStringLiteral("SELECT count(*) FROM assets")).value_or("?");
    if (!rawBytes) {
        std::fprintf(stderr, "appmemory_bench could not sum the rows with the sqlite3 tool\n");
        return 1;
    }
    const bench::SessionServer xServer("DISPLAY", QStringLiteral("Xvfb"),
                                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1920x1200x24"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                                       QStringLiteral(":"));
    if (xServer.address().isEmpty()) {
        std::fprintf(stderr, "appmemory_bench needs an X display or Xvfb\n");
        return 1;
    }
    const bench::SessionServer sessionBus = bench::sessionBus();
    QTemporaryDir root(QStringLiteral("/tmp/tarvel-memory-bench-XXXXXX"));
    if (!bench::registerCurrentLibrary(root.path(), *libraryFolder)) {
        std::fprintf(stderr, "appmemory_bench could not register the large library\n");
        return 1;
    }
    QProcessEnvironment environment =
        bench::appEnvironment(root.path(), QStringLiteral("xcb"), xServer.address(), sessionBus.address());
    environment.insert(QStringLiteral("TARVEL_REPORT_MEMORY"), QStringLiteral("1"));

    const double loadBefore = bench::loadAverage();
    std::vector<double> beyondCache;
    std::vector<double> ratios;
    std::vector<double> cache;
    std::vector<double> anonymous;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<Reading> reading = readSettledApp(program, environment, verbose);
        if (!reading) {
            std::fprintf(stderr, "appmemory_bench: the app did not report a settled state within %d s\n",
                         settleTimeoutMs / 1000);
            return 1;
        }
        beyondCache.push_back((reading->residentBytes - reading->thumbnailCacheBytes) / mib);
        ratios.push_back((reading->residentBytes - reading->thumbnailCacheBytes) / double(*rawBytes));
        cache.push_back(reading->thumbnailCacheBytes / mib);
        anonymous.push_back(reading->anonymousBytes / mib);
    }
    const bench::RoundTimes memory = bench::summaryOf(beyondCache);
    const bench::RoundTimes ratio = bench::summaryOf(ratios);
    std::printf("The app's resident memory with %s assets shown on X11, embeddings loaded, search index built "
                "(%d rounds; load average %.2f before, %.2f after):\n",
                assetCount.constData(), rounds, loadBefore, bench::loadAverage());
    std::printf("  rows' raw bytes (sqlite3)                 %8.1f MiB\n", double(*rawBytes) / mib);
    std::printf("  thumbnail cache                    median %8.1f MiB  worst %8.1f MiB\n",
                bench::summaryOf(cache).median, bench::summaryOf(cache).worst);
    std::printf("  resident, not backed by a file     median %8.1f MiB  worst %8.1f MiB\n",
                bench::summaryOf(anonymous).median, bench::summaryOf(anonymous).worst);
    std::printf("  resident beyond the thumbnail cache median %8.1f MiB  worst %8.1f MiB\n", memory.median,
                memory.worst);
    std::printf("  against the rows' raw bytes: median %.2fx, worst %.2fx (target at most %.1fx: median %s, "
                "worst %s)\n",
                ratio.median, ratio.worst, targetRatio, ratio.median <= targetRatio ? "met" : "NOT met",
                ratio.worst <= targetRatio ? "met" : "NOT met");
    return 0;
}
