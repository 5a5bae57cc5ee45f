// How long a user waits for the main window: from starting the `tarvel` program to the window's first
// paint, with no library and with a library of 100,000 assets that start-up reopens.
//
// Each round starts the real program as a fresh process, as a user does, with support and
// configuration folders of its own (and its own temporary folder, so a Tarvel the user runs is not
// asked to take over). The program reports on stdout, when TARVEL_REPORT_FIRST_PAINT is set, its first
// paint and its first paint after start-up reopened the library, then quits; the times are taken here
// from the moment the process is started. The summary prints the medians of the rounds against the
// targets: 400 ms to the first paint with no library, 2 s to the window showing the large library.
//
// Options: `--tarvel PATH` (default: the program built beside this one), `--library FILE` a database
// made by `database_bench --make-library FILE` (default: made in /tmp by that program, which takes a
// minute), `--rounds N` (7), `--verbose` (the program's output, timed, on stderr). The window system is the one QT_QPA_PLATFORM names, else offscreen.
#include "benchsupport.h"

#include "platform/apppaths.h"
#include "platform/systemclock.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr int launchTimeoutMs = 60'000;
// `--verbose`: every line the program writes, with its time, goes to stderr.
bool verbose = false;

struct LaunchTimes {
    double firstPaintMs = 0;
    double libraryShownMs = 0;
};

std::map<std::string, std::vector<LaunchTimes>> runsByScenario;

std::optional<QString> argumentAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

// A support folder whose registry names `libraryFolder` as the current library, as after a run of the
// app that had it open; none for a first start.
bool prepareSupportFolder(const QString &root, const std::optional<QString> &libraryFolder) {
    if (!libraryFolder)
        return true;
    const AppPaths::ScopedOverride paths(root);
    LibraryStore store(LibraryStore::Folders::application(), SystemClock::instance());
    const Result<Library> library = store.openExistingLibrary(folderURL(*libraryFolder));
    if (!library)
        return false;
    store.recordCurrentLibrary(*library);
    return true;
}

// Starts the program once in a fresh process and waits for its reports.
std::optional<LaunchTimes> launchOnce(const QString &program, const std::optional<QString> &libraryFolder) {
    QTemporaryDir root(QStringLiteral("/tmp/tarvel-launch-bench-XXXXXX"));
    if (!root.isValid() || !prepareSupportFolder(root.path(), libraryFolder))
        return std::nullopt;
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("TARVEL_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    std::optional<double> firstPaint;
    std::optional<double> libraryShown;
    while (!libraryShown && clock.elapsed() < launchTimeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(launchTimeoutMs))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (verbose)
                std::fprintf(stderr, "%8.1f ms  %s\n", now, line.constData());
            if (line == "first paint")
                firstPaint = now;
            else if (line == "library shown")
                libraryShown = now;
        }
    }
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!firstPaint || !libraryShown)
        return std::nullopt;
    return LaunchTimes{*firstPaint, *libraryShown};
}

void registerScenario(const std::string &name, const QString &program, std::optional<QString> libraryFolder,
                      int rounds) {
    benchmark::RegisterBenchmark(
        name.c_str(),
        [name, program, libraryFolder](benchmark::State &state) {
            for (auto _ : state) {
                const std::optional<LaunchTimes> times = launchOnce(program, libraryFolder);
                if (!times) {
                    state.SkipWithError("the program did not report its paints");
                    return;
                }
                runsByScenario[name].push_back(*times);
                state.SetIterationTime((libraryFolder ? times->libraryShownMs : times->firstPaintMs) / 1000);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds);
}

// A library folder around a database made by database_bench, which the rounds share.
std::optional<QString> makeLibraryFolder(const QString &folder, const std::optional<QString> &database) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("Library/Assets")) || !dir.mkpath(QStringLiteral("Library/Thumbnails")))
        return std::nullopt;
    const QString target = dir.filePath(QStringLiteral("tarvel.sqlite"));
    if (database) {
        if (!QFile::link(QFileInfo(*database).absoluteFilePath(), target))
            return std::nullopt;
        return folder;
    }
    const QString maker = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("database_bench"));
    std::fprintf(stderr, "Building a library of 100,000 assets with %s...\n", qPrintable(maker));
    if (QProcess::execute(maker, {QStringLiteral("--make-library"), target}) != 0)
        return std::nullopt;
    return folder;
}

void printSummary() {
    const auto medianOf = [](const std::vector<LaunchTimes> &runs, double LaunchTimes::*field) {
        std::vector<double> values;
        for (const LaunchTimes &run : runs)
            values.push_back(run.*field);
        return bench::median(values);
    };
    std::printf("\nLaunch, medians of the rounds (from process start):\n");
    const struct {
        const char *scenario;
        const char *label;
        double LaunchTimes::*field;
        double targetMs;
    } lines[] = {
        {"Launch/no_library", "no library, first paint", &LaunchTimes::firstPaintMs, 400},
        {"Launch/library_100k", "100,000 assets, first paint", &LaunchTimes::firstPaintMs, 0},
        {"Launch/library_100k", "100,000 assets, library shown", &LaunchTimes::libraryShownMs, 2000},
    };
    for (const auto &line : lines) {
        const auto runs = runsByScenario.find(line.scenario);
        if (runs == runsByScenario.end() || runs->second.empty())
            continue;
        const double median = medianOf(runs->second, line.field);
        if (line.targetMs > 0)
            std::printf("  %-32s %7.0f ms  (target under %.0f ms: %s)\n", line.label, median, line.targetMs,
                        median < line.targetMs ? "met" : "MISSED");
        else
            std::printf("  %-32s %7.0f ms\n", line.label, median);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    benchmark::Initialize(&argc, argv);
    const QString program = argumentAfter(arguments, QStringLiteral("--tarvel"))
                                .value_or(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel")));
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "launch_bench needs the program: build the target tarvel or pass --tarvel PATH\n");
        return 1;
    }
    verbose = arguments.contains(QStringLiteral("--verbose"));
    const int rounds = std::max(1, argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("7")).toInt());
    QTemporaryDir libraryRoot(QStringLiteral("/tmp/tarvel-launch-library-XXXXXX"));
    const std::optional<QString> libraryFolder =
        makeLibraryFolder(libraryRoot.filePath(QStringLiteral("Large Library")), argumentAfter(arguments, QStringLiteral("--library")));
    if (!libraryFolder) {
        std::fprintf(stderr, "launch_bench could not prepare the large library\n");
        return 1;
    }
    registerScenario("Launch/no_library", program, std::nullopt, rounds);
    registerScenario("Launch/library_100k", program, libraryFolder, rounds);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
