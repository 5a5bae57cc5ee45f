// How long the user's quit takes while the text recognition reads large pages: from the moment the
// program closes its window (it says "window shown: yes" on stdout and closes it at once) to the end of the
// process. Each round makes the library of unread pages afresh, so every quit meets reading under way, and
// starts the program built beside this one as a user starts it. Prints the median and the worst round, the
// load average before and after, and a verdict against the target: ended within 2 s.
//
// Options: `--tarvel PATH` (default: the program built beside this one), `--rounds N` (5).
#include "benchsupport.h"

#include "support/unreadpageslibrary.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

constexpr double targetMs = 2000;

// One quit, in milliseconds from the window's closing to the process's end; nothing when the round failed
// (what went wrong is printed).
std::optional<double> timeOneQuit(const QString &program) {
    QTemporaryDir root;
    const QString made =
        test::makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("Scans")));
    if (!made.isEmpty()) {
        std::fprintf(stderr, "cannot make the library: %s\n", qPrintable(made));
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(test::unreadPagesProgramEnvironment(root.path()));
    process.start(program, {});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return std::nullopt;
    }
    QByteArray output;
    while (!output.contains("window shown: yes") && process.waitForReadyRead(60000))
        output += process.readAllStandardOutput();
    QElapsedTimer sinceClose;
    sinceClose.start();
    if (!output.contains("window shown: yes")) {
        std::fprintf(stderr, "the window was not shown: %s\n", output.constData());
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (!process.waitForFinished(120000)) {
        std::fprintf(stderr, "the program did not end within two minutes\n");
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return double(sinceClose.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption programOption(QStringLiteral("tarvel"), QStringLiteral("The program to quit."),
                                           QStringLiteral("path"),
                                           QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel")));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds to time."),
                                          QStringLiteral("count"), QStringLiteral("5"));
    parser.addOptions({programOption, roundsOption});
    parser.addHelpOption();
    parser.process(app);

    const double loadBefore = bench::loadAverage();
    std::vector<double> rounds;
    const int count = parser.value(roundsOption).toInt();
    for (int round = 0; round < count; ++round) {
        const std::optional<double> took = timeOneQuit(parser.value(programOption));
        if (!took)
            return 1;
        rounds.push_back(*took);
    }
    const bench::RoundTimes quit = bench::summaryOf(rounds);
    std::printf("Quit while pages are read, window closed to process ended: median %.1f ms, worst %.1f ms "
                "(%zu rounds)\n",
                quit.median, quit.worst, rounds.size());
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    std::printf("Target: every quit ends within %.0f ms: %s\n", targetMs, quit.worst <= targetMs ? "met" : "MISSED");
    return 0;
}
