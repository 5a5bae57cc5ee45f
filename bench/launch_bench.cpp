// How long a user waits at launch, from starting a program to seeing what they came for, each program a
// fresh process as a user starts it:
//   - the reference: a bare Qt window (launch_reference_window, built beside this program), to its
//     first paint;
//   - the same program with a heading, a line of text and a button (`--text`), to its first paint: what any
//     window with words costs over the bare one;
//   - the app with no library: its window with the library set-up screen, to its first paint;
//   - the app reopening a library of 100,000 assets: to its first paint, to the grid painted with the
//     assets laid out, and to the grid's first thumbnails painted (the wait that matters).
// Each figure runs from the process's exec until the frame that shows it is on the screen: the programs
// report a frame once its painting pass has been flushed and the display server has answered a read-back
// of the window (on X11 that read-back waits until the server has drawn the flushed image).
// A round starts the four one after the other, so a busy machine weighs on all of them alike. A process
// starts a few milliseconds later right after another has ended, the more so after the large library's, so
// the three small windows take turns in the places after it, round by round. The summary prints per window
// system the median and the worst round of each figure, the empty window's ratio to the window with text
// (target at most 1.3: a window that shows words is measured against one that shows words), the first
// thumbnails' verdict (target under 1.5 s), and the load average before and after.
//
// Each kind of launch keeps its support and configuration folders (settings, library registry, logs)
// from round to round, as a user's are kept; a first, unrecorded round makes them. Its own temporary
// folder keeps a Tarvel the user runs from being asked to take over. The app reports its paints on stdout
// when TARVEL_REPORT_FIRST_PAINT is set, then closes its window; the times are taken here from the moment
// the process is started.
//
// Window systems: offscreen, and X11 on the display DISPLAY names or, without one, on an Xvfb server this
// program starts (1920 × 1200).
//
// Every launch runs in a desktop session as a user's does: with the session bus DBUS_SESSION_BUS_ADDRESS names
// or, without one, a private dbus-daemon this program starts. Without any bus, libdbus forks the process to look
// for dbus-launch when Qt's accessibility or the app asks for the bus, a cost no desktop session has.
//
// Options: `--tarvel PATH` (default: the program built beside this one), `--library FILE` a database
// made by `database_bench --make-library FILE` (default: made in /tmp by that program, which takes a
// minute), `--rounds N` (9), `--platforms offscreen,xcb` (both), `--without-library` (the three small windows
// alone, for quick rounds while working on them: no library is made and the thumbnails get no verdict),
// `--verbose` (each program's output, timed, on stderr).
#include "appprocess.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr int launchTimeoutMs = 60'000;
bool verbose = false;

// The lines a launch waits for, and when each came (ms from the process start).
using Milestones = std::map<QByteArray, double>;

// One kind of launch: a program, the lines to wait for (the last one ends the launch) and its folders,
// kept from round to round.
struct LaunchKind {
    QString name;
    QString program;
    QStringList arguments;
    QList<QByteArray> awaited;
    std::optional<QString> libraryFolder; // registered as the current library before the first round
    std::unique_ptr<QTemporaryDir> root = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tarvel-launch-bench-XXXXXX"));
};

QProcessEnvironment environmentFor(const LaunchKind &kind, const QString &platform, const QString &display,
                                   const QString &sessionBus) {
    QProcessEnvironment environment = bench::appEnvironment(kind.root->path(), platform, display, sessionBus);
    environment.insert(QStringLiteral("TARVEL_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    return environment;
}

// Starts the program once in a fresh process and waits for its last awaited line.
std::optional<Milestones> launchOnce(const LaunchKind &kind, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(kind.program, kind.arguments);
    Milestones seen;
    while (!seen.count(kind.awaited.last()) && clock.elapsed() < launchTimeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(launchTimeoutMs))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (verbose)
                std::fprintf(stderr, "%-28s %8.1f ms  %s\n", qPrintable(kind.name), now, line.constData());
            if (kind.awaited.contains(line) && !seen.count(line))
                seen[line] = now;
        }
    }
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    for (const QByteArray &line : kind.awaited)
        if (!seen.count(line))
            return std::nullopt;
    return seen;
}

// Each figure's rounds, by window system and figure.
std::map<QString, std::map<QString, std::vector<double>>> roundsByPlatform;
std::map<QString, std::pair<double, double>> loadByPlatform; // before and after the rounds

// The figures a round records, by launch kind and line.
struct Figure {
    const char *label;
    int kind;
    const char *line;
};
const Figure figures[] = {
    {"bare Qt window, first paint", 0, "first paint"},
    {"Qt window with text, first paint", 1, "first paint"},
    {"empty window (no library), first paint", 2, "first paint"},
    {"100,000 assets, first paint", 3, "first paint"},
    {"100,000 assets, grid laid out", 3, "grid shown"},
    {"100,000 assets, first thumbnails painted", 3, "thumbnails shown"},
};
constexpr size_t emptyWindowFigure = 2;
constexpr size_t textWindowFigure = 1;
constexpr size_t thumbnailsFigure = 5;

void registerPlatform(const QString &platform, std::vector<LaunchKind> &kinds, const QString &display,
                      const QString &sessionBus, int rounds) {
    const std::string name = "Launch/" + platform.toStdString();
    benchmark::RegisterBenchmark(name.c_str(), [platform, &kinds, display, sessionBus](benchmark::State &state) {
        loadByPlatform[platform].first = bench::loadAverage();
        // The first launch makes the support folders; it is not a user's usual launch.
        for (const LaunchKind &kind : kinds) {
            if (!launchOnce(kind, environmentFor(kind, platform, display, sessionBus))) {
                state.SkipWithError(qPrintable(kind.name + QStringLiteral(" did not report its paints")));
                return;
            }
        }
        for (auto _ : state) {
            std::vector<Milestones> round(kinds.size());
            // The small windows take turns in the first places; the large library, when timed, ends the round.
            const bool withLibrary = kinds.back().libraryFolder.has_value();
            const size_t smallWindows = withLibrary ? kinds.size() - 1 : kinds.size();
            std::vector<size_t> order;
            for (size_t place = 0; place < smallWindows; ++place)
                order.push_back((place + size_t(state.iterations())) % smallWindows);
            if (withLibrary)
                order.push_back(smallWindows);
            for (const size_t index : order) {
                const LaunchKind &kind = kinds[index];
                std::optional<Milestones> seen = launchOnce(kind, environmentFor(kind, platform, display, sessionBus));
                if (!seen) {
                    state.SkipWithError(qPrintable(kind.name + QStringLiteral(" did not report its paints")));
                    return;
                }
                round[index] = std::move(*seen);
            }
            for (const Figure &figure : figures)
                if (size_t(figure.kind) < kinds.size())
                    roundsByPlatform[platform][QString::fromLatin1(figure.label)].push_back(round[size_t(figure.kind)].at(figure.line));
            state.SetIterationTime(round[size_t(figures[emptyWindowFigure].kind)].at("first paint") / 1000);
        }
        loadByPlatform[platform].second = bench::loadAverage();
    })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds);
}

// The verdict on one figure against its ceiling.
const char *verdictAtMost(double value, double ceiling) { return value <= ceiling ? "met" : "NOT met"; }

void printSummary() {
    for (const auto &[platform, byFigure] : roundsByPlatform) {
        const auto [loadBefore, loadAfter] = loadByPlatform[platform];
        std::printf("\nLaunch on %s, from the process's exec until the frame is %s (%zu rounds; load average %.2f "
                    "before, %.2f after):\n",
                    qPrintable(platform), platform == QStringLiteral("xcb") ? "on the X screen" : "flushed",
                    byFigure.begin()->second.size(), loadBefore, loadAfter);
        const auto times = [&](const char *label) { return bench::summaryOf(byFigure.at(QString::fromLatin1(label))); };
        const bench::RoundTimes reference = times(figures[0].label);
        for (const Figure &figure : figures) {
            if (!byFigure.count(QString::fromLatin1(figure.label)))
                continue;
            const bench::RoundTimes measured = times(figure.label);
            std::printf("  %-42s median %7.1f ms  worst %7.1f ms  ratio to the bare window %.2f\n", figure.label,
                        measured.median, measured.worst, measured.median / reference.median);
        }
        // A window that shows words is measured against the reference that shows words.
        const bench::RoundTimes emptyWindow = times(figures[emptyWindowFigure].label);
        const bench::RoundTimes textWindow = times(figures[textWindowFigure].label);
        const double medianRatio = emptyWindow.median / textWindow.median;
        const double worstRatio = emptyWindow.worst / textWindow.worst;
        std::printf("  empty window against the Qt window with text: median %.2f, worst rounds %.2f (target at most "
                    "1.30: median %s, worst %s)\n",
                    medianRatio, worstRatio, verdictAtMost(medianRatio, 1.3), verdictAtMost(worstRatio, 1.3));
        if (!byFigure.count(QString::fromLatin1(figures[thumbnailsFigure].label)))
            continue;
        const bench::RoundTimes thumbnails = times(figures[thumbnailsFigure].label);
        std::printf("  first thumbnails of 100,000 assets: median %.0f ms, worst %.0f ms (target under 1500 ms: "
                    "median %s, worst %s)\n",
                    thumbnails.median, thumbnails.worst, thumbnails.median < 1500 ? "met" : "NOT met",
                    thumbnails.worst < 1500 ? "met" : "NOT met");
    }
}

} // namespace

int main(int argc, char **argv) {
    // A GUI application: the thumbnails are painted with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    benchmark::Initialize(&argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString program =
        bench::argumentAfter(arguments, QStringLiteral("--tarvel")).value_or(here.filePath(QStringLiteral("../src/tarvel")));
    const QString reference = here.filePath(QStringLiteral("launch_reference_window"));
    if (!QFileInfo(program).isExecutable() || !QFileInfo(reference).isExecutable()) {
        std::fprintf(stderr, "launch_bench needs the program and the reference: build the targets tarvel and "
                             "launch_reference_window, or pass --tarvel PATH\n");
        return 1;
    }
    verbose = arguments.contains(QStringLiteral("--verbose"));
    const int rounds = std::max(1, bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("9")).toInt());
    const QStringList platforms = bench::argumentAfter(arguments, QStringLiteral("--platforms"))
                                      .value_or(QStringLiteral("offscreen,xcb"))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool withLibrary = !arguments.contains(QStringLiteral("--without-library"));
    QTemporaryDir libraryRoot(QStringLiteral("/tmp/tarvel-launch-library-XXXXXX"));
    const std::optional<QString> libraryFolder =
        withLibrary ? bench::makeLibraryFolder(libraryRoot.filePath(QStringLiteral("Large Library")),
                                               bench::argumentAfter(arguments, QStringLiteral("--library")))
                    : std::optional<QString>(QString());
    if (!libraryFolder) {
        std::fprintf(stderr, "launch_bench could not prepare the large library\n");
        return 1;
    }

    // The X server the X11 rounds draw on. Xvfb picks a free display number and writes it to the descriptor
    // -displayfd names.
    const bench::SessionServer xServer("DISPLAY", QStringLiteral("Xvfb"),
                                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")},
                                QStringLiteral(":"));
    const QString display = xServer.address();
    const bench::SessionServer sessionBus = bench::sessionBus();
    if (sessionBus.address().isEmpty())
        std::fprintf(stderr, "launch_bench: no session bus and no dbus-daemon; the launches run without one\n");
    else
        std::printf("Launches run with the session bus at %s\n", qPrintable(sessionBus.address()));
    std::map<QString, std::vector<LaunchKind>> kindsByPlatform;
    for (const QString &platform : platforms) {
        if (platform == QStringLiteral("xcb") && display.isEmpty()) {
            std::fprintf(stderr, "launch_bench: no X display and no Xvfb; the X11 rounds are left out\n");
            continue;
        }
        std::vector<LaunchKind> &kinds = kindsByPlatform[platform];
        kinds.push_back({QStringLiteral("bare window"), reference, {}, {"first paint"}, std::nullopt});
        kinds.push_back({QStringLiteral("window with text"), reference, {QStringLiteral("--text")}, {"first paint"},
                         std::nullopt});
        kinds.push_back({QStringLiteral("empty window"), program, {}, {"first paint"}, std::nullopt});
        if (withLibrary)
            kinds.push_back({QStringLiteral("100,000 assets"), program, {},
                             {"first paint", "grid shown", "thumbnails shown"}, libraryFolder});
        for (const LaunchKind &kind : kinds) {
            if (kind.libraryFolder && !bench::registerCurrentLibrary(kind.root->path(), *kind.libraryFolder)) {
                std::fprintf(stderr, "launch_bench could not register the large library\n");
                return 1;
            }
        }
        registerPlatform(platform, kinds, platform == QStringLiteral("xcb") ? display : QString(),
                         sessionBus.address(), rounds);
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
