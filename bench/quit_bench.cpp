// How long the user's quit takes, in three cases:
//  - while the text recognition reads large pages: from the moment the program closes its window (it says
//    "window shown: yes" on stdout and closes it at once) to the end of the process;
//  - while the vision server holds an analysis request it never answers, and the same with a server that
//    ignores the request to terminate: from the request to end (SIGTERM, which takes the window's Quit
//    command) sent once the request reached the server, to the end of the process. The vision server is the
//    tests' stand-in llama-server; a round that leaves it running fails.
// Each round makes the library of unread pages afresh, so every quit meets reading under way, and starts the
// program built beside this one as a user starts it. Prints the median and the worst round of each case, the
// load average before and after, and a verdict against the target: every quit ended within 2 s.
//
// Options: `--tarvel PATH` (default: the program built beside this one), `--llama-server PATH` (default: the
// stand-in built beside the tests), `--rounds N` (5 a case).
#include "benchsupport.h"

#include "support/unreadpageslibrary.h"
#include "support/visionserverstandin.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr double targetMs = 2000;
constexpr int waitForWorkMs = 60000;

struct QuitCase {
    const char *name;
    // What the stand-in vision server does; none: the program has no vision model, and closes its window
    // once start-up is done.
    std::optional<QString> visionServerBehaviour;
};

const QuitCase quitCases[] = {
    {"Quit while pages are read, window closed to process ended", std::nullopt},
    {"Quit with a vision request in flight, quit asked to process ended", QStringLiteral("hang-requests")},
    {"Quit with a vision request in flight, server ignoring SIGTERM", QStringLiteral("hang-requests,ignore-sigterm")},
};

struct Programs {
    QString tarvel;
    QString llamaServer;
};

// Ends `process` and says why the round failed.
std::nullopt_t failRound(QProcess &process, const char *why) {
    std::fprintf(stderr, "%s\n", why);
    process.kill();
    process.waitForFinished();
    return std::nullopt;
}

// One quit, in milliseconds from the quit to the process's end; nothing when the round failed (what went
// wrong is printed).
std::optional<double> timeOneQuit(const Programs &programs, const QuitCase &quitCase) {
    QTemporaryDir root;
    LibrarySettings settings;
    settings.autoProcessUntaggedOnLibraryOpen = quitCase.visionServerBehaviour.has_value();
    const QString made = test::makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")),
                                                        root.filePath(QStringLiteral("Scans")), settings);
    if (!made.isEmpty()) {
        std::fprintf(stderr, "cannot make the library: %s\n", qPrintable(made));
        return std::nullopt;
    }
    QProcessEnvironment environment = test::unreadPagesProgramEnvironment(root.path());
    std::optional<test::VisionServerStandIn> server;
    if (quitCase.visionServerBehaviour) {
        environment.remove(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH"));
        server.emplace(root.path(), programs.llamaServer, *quitCase.visionServerBehaviour);
        if (const QString installed = server->install(environment); !installed.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(installed));
            return std::nullopt;
        }
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    if (server) {
        // Nothing reads the program's output while it waits for the request: a file never fills as a pipe does.
        process.setStandardOutputFile(root.filePath(QStringLiteral("tarvel-output.txt")));
        process.setStandardErrorFile(root.filePath(QStringLiteral("tarvel-errors.txt")));
    }
    process.start(programs.tarvel, {});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(programs.tarvel));
        return std::nullopt;
    }
    QElapsedTimer sinceQuit;
    if (server) {
        if (!server->waitForRequest("POST /v1/chat/completions", std::chrono::milliseconds(waitForWorkMs)))
            return failRound(process, "the analysis request did not reach the vision server");
        sinceQuit.start();
        ::kill(pid_t(process.processId()), SIGTERM);
    } else {
        QByteArray output;
        while (!output.contains("window shown: yes") && process.waitForReadyRead(waitForWorkMs))
            output += process.readAllStandardOutput();
        sinceQuit.start();
        if (!output.contains("window shown: yes"))
            return failRound(process, "the window was not shown");
    }
    if (!process.waitForFinished(120000))
        return failRound(process, "the program did not end within two minutes");
    const double took = double(sinceQuit.nsecsElapsed()) / 1e6;
    if (server && !server->waitUntilNoServerRuns(std::chrono::seconds(10))) {
        std::fprintf(stderr, "a vision server outlived the program\n");
        for (const qint64 left : server->runningServers())
            ::kill(pid_t(left), SIGKILL);
        return std::nullopt;
    }
    return took;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QDir here(QCoreApplication::applicationDirPath());
    const QCommandLineOption programOption(QStringLiteral("tarvel"), QStringLiteral("The program to quit."),
                                           QStringLiteral("path"), here.filePath(QStringLiteral("../src/tarvel")));
    const QCommandLineOption serverOption(QStringLiteral("llama-server"),
                                          QStringLiteral("The stand-in vision server."), QStringLiteral("path"),
                                          here.filePath(QStringLiteral("../tests/llama-server")));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds to time, a case."),
                                          QStringLiteral("count"), QStringLiteral("5"));
    parser.addOptions({programOption, serverOption, roundsOption});
    parser.addHelpOption();
    parser.process(app);
    const Programs programs{parser.value(programOption), parser.value(serverOption)};

    const double loadBefore = bench::loadAverage();
    const int count = parser.value(roundsOption).toInt();
    bool everyCaseMet = true;
    for (const QuitCase &quitCase : quitCases) {
        std::vector<double> rounds;
        for (int round = 0; round < count; ++round) {
            const std::optional<double> took = timeOneQuit(programs, quitCase);
            if (!took)
                return 1;
            rounds.push_back(*took);
        }
        const bench::RoundTimes quit = bench::summaryOf(rounds);
        everyCaseMet = everyCaseMet && quit.worst <= targetMs;
        std::printf("%s: median %.1f ms, worst %.1f ms (%zu rounds)\n", quitCase.name, quit.median, quit.worst,
                    rounds.size());
    }
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    std::printf("Target: every quit ends within %.0f ms: %s\n", targetMs, everyCaseMet ? "met" : "MISSED");
    return 0;
}
