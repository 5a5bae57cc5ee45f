// Drawings imported as the import worker imports them (copy, one run of the drawing process for the size
// and the thumbnails, the palette), against librsvg's own command, rsvg-convert, drawing the same
// thumbnails (the same drawings at the same sizes, as PNG files). Ordinary drawings of several kinds: a
// graph as Graphviz writes it, icons, diagrams, illustrations of a few hundred paths with gradients and a
// blur, a tall infographic. Rounds alternate which side runs first; each prints the CPU time of the
// drawing processes (against rsvg-convert's, target at most 1.3×), of the import as a whole (the program's
// own work and its drawing processes) and the wall time, per drawing, with the load average.
// `--rounds N` sets the number of rounds (3).
// First, each of the tests' hostile drawings is drawn at its own size by a fresh drawing process, and the
// bench prints that process's peak resident memory (target: below 512 MB) and whether it drew or refused.
#include "benchsupport.h"
#include "ordinarydrawings.h"

#include "library/assetimportworker.h"
#include "media/svgdrawing.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"
#include "support/hostiledrawings.h"
#include "support/illustration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;

namespace {

constexpr double targetRatio = 1.3;
// What the drawing process may take of the machine's memory for one drawing, whatever it is.
constexpr long hostileTargetKiB = 512 * 1024;

double seconds(const timeval &time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// CPU time (user and system) of this process and of its children that have ended.
struct CpuTime {
    double self = 0;
    double children = 0;

    static CpuTime now() {
        rusage self{};
        rusage children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        return {seconds(self.ru_utime) + seconds(self.ru_stime),
                seconds(children.ru_utime) + seconds(children.ru_stime)};
    }
    CpuTime operator-(const CpuTime &other) const { return {self - other.self, children - other.children}; }
};

struct Figures {
    double drawingCpu = 0; // the drawing processes', or rsvg-convert's
    double wholeCpu = 0;   // with the program's own
    double wall = 0;
};

// The drawings, named by kind, written into `folder`.
QStringList writeDrawings(const QString &folder) {
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return path;
    };
    QStringList drawings;
    for (int i = 0; i < 5 * bench::ordinaryDrawingKinds; ++i) {
        const bench::OrdinaryDrawing drawing = bench::ordinaryDrawing(i);
        drawings << write(drawing.name, drawing.bytes);
    }
    drawings << write(QStringLiteral("infographic.svg"), test::illustration({QSize(800, 4000), 200, 1, 8}));
    return drawings;
}

// Imports every drawing with the import worker; `imported` receives the new assets' ids in order.
Figures importAll(AssetImportWorker &worker, const QStringList &drawings, const QString &library,
                  QList<Uuid> *imported = nullptr) {
    QDir(library).removeRecursively();
    // Where a library keeps them: the import opens the library's folder two levels above the assets.
    const QString assets = QDir(library).filePath(QStringLiteral("Library/Assets"));
    const QString thumbnails = QDir(library).filePath(QStringLiteral("Library/Thumbnails"));
    QDir().mkpath(assets);
    QDir().mkpath(thumbnails);
    const CpuTime before = CpuTime::now();
    QElapsedTimer wall;
    wall.start();
    for (const QString &drawing : drawings) {
        const Result<AssetImportWorker::Imported> asset = blockingWait(
            worker.importFile(QUrl::fromLocalFile(drawing), QUrl::fromLocalFile(assets),
                              QUrl::fromLocalFile(thumbnails), LibrarySettings{}, ImportOptions{}),
            std::chrono::minutes(2));
        if (!asset)
            std::fprintf(stderr, "import failed: %s\n", qPrintable(asset.error()));
        else if (asset->thumbnailsLeftToDraw)
            std::fprintf(stderr, "thumbnails left to be drawn later: %s\n", qPrintable(drawing));
        if (asset && imported)
            imported->append(asset->asset.id);
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const CpuTime used = CpuTime::now() - before;
    return {used.children, used.self + used.children, elapsed};
}

// The size each asset's drawing was drawn at, the same thumbnails for rsvg-convert: its small thumbnail's, or
// for a tall drawing, whose small thumbnail shows its top, its large one's.
QList<QSize> drawnSizes(const QString &library, const QList<Uuid> &assets) {
    const QString thumbnails = QDir(library).filePath(QStringLiteral("Library/Thumbnails"));
    QList<QSize> sizes;
    for (const Uuid &asset : assets) {
        const QSize small = QImageReader(ThumbnailFiles::smallFilePath(thumbnails, asset)).size();
        const QSize large = QImageReader(ThumbnailFiles::largeFilePath(thumbnails, asset)).size();
        sizes.append(large.isValid() ? large : small);
    }
    return sizes;
}

Figures convertAll(const QString &rsvgConvert, const QStringList &drawings, const QList<QSize> &sizes,
                   const QString &output) {
    const CpuTime before = CpuTime::now();
    QElapsedTimer wall;
    wall.start();
    for (qsizetype i = 0; i < drawings.size(); ++i) {
        const QSize size = sizes.value(i);
        QProcess convert;
        convert.start(rsvgConvert,
                      {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                       QString::number(size.height()), QStringLiteral("-o"), output, drawings[i]});
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
            std::fprintf(stderr, "rsvg-convert failed for %s\n", qPrintable(drawings[i]));
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const CpuTime used = CpuTime::now() - before;
    return {used.children, used.self + used.children, elapsed};
}

// How one hostile drawing's run of the drawing process went.
struct HostileRun {
    long peakKiB = 0;
    bool drawn = false;
    QString refusal;
};

// Draws `path` at its own size in a forked child, which starts an application of its own: the child's
// ended children are its drawing process alone, where this process's would give the largest peak of every
// drawing so far. Called while this process has one thread, so that the child may start its own.
HostileRun drawInChild(const QString &path, int argc, char **argv) {
    int channel[2];
    if (pipe(channel) != 0)
        return {0, false, QStringLiteral("no pipe to a child")};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        int childArgc = argc;
        QCoreApplication childApplication(childArgc, argv);
        const Result<QImage> image = SvgDrawing::render(path, 0);
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        const QByteArray report = QByteArray::number(qlonglong(children.ru_maxrss)) + '\n' +
                                  (image ? QByteArray() : image.error().toUtf8());
        for (qsizetype written = 0; written < report.size();) {
            const ssize_t part =
                write(channel[1], report.constData() + written, size_t(report.size() - written));
            if (part <= 0)
                break;
            written += part;
        }
        _exit(image ? 0 : 1);
    }
    close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t part; (part = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, part);
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return {0, false, QStringLiteral("no child to draw in")};
    const qsizetype lineEnd = report.indexOf('\n');
    if (lineEnd < 0)
        return {0, false, QStringLiteral("the child ended with no report (status %1)").arg(status)};
    const bool drawn = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {report.left(lineEnd).toLong(), drawn,
            QString::fromUtf8(report.mid(lineEnd + 1)).replace(QLatin1Char('\n'), QLatin1Char(' '))};
}

// One line per hostile drawing: its drawing process's peak resident memory against the target, and how
// the drawing ended.
void printHostilePeaks(int argc, char **argv) {
    QTemporaryDir folder(QStringLiteral("/tmp/tarvel-drawingimport-hostile-XXXXXX"));
    const test::HostileDrawings drawings(folder.path());
    std::printf("Hostile drawings, each drawn at its own size by a fresh drawing process: its peak resident "
                "memory (target < %ld MB)\n",
                hostileTargetKiB / 1024);
    for (int index = 0; index < test::HostileDrawings::count; ++index) {
        const test::HostileDrawing hostile = drawings.at(index);
        const QString path = folder.filePath(hostile.fileName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(hostile.bytes) != hostile.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            continue;
        }
        file.close();
        const HostileRun run = drawInChild(path, argc, argv);
        // A drawing refused before any drawing process starts (one that does not inflate within the limit)
        // leaves no peak to show.
        const QString peak = run.peakKiB > 0 ? QString::asprintf("%7.1f MB", double(run.peakKiB) / 1024)
                                             : QStringLiteral("no process");
        std::printf("  %-58s %10s (< %ld MB: %s)  %s\n", hostile.what, qPrintable(peak),
                    hostileTargetKiB / 1024, run.peakKiB < hostileTargetKiB ? "met" : "NOT met",
                    run.drawn ? "drawn" : qPrintable(QStringLiteral("refused: ") + run.refusal));
        std::fflush(stdout);
        QFile::remove(path);
    }
}

} // namespace

int main(int argc, char **argv) {
    // Before the application starts any thread: each hostile drawing is drawn in a forked child.
    printHostilePeaks(argc, argv);
    QCoreApplication application(argc, argv);
    int rounds = 3;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds")); at >= 0)
        rounds = std::max(1, arguments.value(at + 1).toInt());
    const QString rsvgConvert = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvgConvert.isEmpty()) {
        std::fprintf(stderr, "rsvg-convert is needed (Debian: librsvg2-bin)\n");
        return 1;
    }
    QTemporaryDir folder(QStringLiteral("/tmp/tarvel-drawingimport-bench-XXXXXX"));
    UserDefaults defaults{folder.filePath(QStringLiteral("config/Tarvel.conf"))};
    AppSettings settings{defaults};
    AssetImportWorker worker{settings, SystemClock::instance()};
    const QString sources = folder.filePath(QStringLiteral("sources"));
    QDir().mkpath(sources);
    const QStringList drawings = writeDrawings(sources);
    const QString library = folder.filePath(QStringLiteral("library"));
    const QString converted = folder.filePath(QStringLiteral("converted.png"));

    // A first import to learn the thumbnails' sizes, and to have the files in the page cache.
    QList<Uuid> assets;
    importAll(worker, drawings, library, &assets);
    const QList<QSize> sizes = drawnSizes(library, assets);
    if (sizes.size() != drawings.size()) {
        std::fprintf(stderr, "%lld thumbnails for %lld drawings\n", qlonglong(sizes.size()),
                     qlonglong(drawings.size()));
        return 1;
    }

    std::vector<double> oursDrawing, oursWhole, oursWall, theirsDrawing, theirsWall;
    for (int round = 0; round < rounds; ++round) {
        Figures ours;
        Figures theirs;
        if (round % 2 == 0) {
            ours = importAll(worker, drawings, library);
            theirs = convertAll(rsvgConvert, drawings, sizes, converted);
        } else {
            theirs = convertAll(rsvgConvert, drawings, sizes, converted);
            ours = importAll(worker, drawings, library);
        }
        const double count = double(drawings.size());
        oursDrawing.push_back(ours.drawingCpu / count * 1000);
        oursWhole.push_back(ours.wholeCpu / count * 1000);
        oursWall.push_back(ours.wall / count * 1000);
        theirsDrawing.push_back(theirs.drawingCpu / count * 1000);
        theirsWall.push_back(theirs.wall / count * 1000);
    }
    const double ratio = bench::median(oursDrawing) / bench::median(theirsDrawing);
    std::printf("%lld drawings, %d rounds, load average %.2f; per drawing, medians:\n",
                qlonglong(drawings.size()), rounds, bench::loadAverage());
    std::printf("  CPU of the drawing processes   %8.1f ms   rsvg-convert %8.1f ms   ratio %.2f (target <= "
                "%.1f: %s)\n",
                bench::median(oursDrawing), bench::median(theirsDrawing), ratio, targetRatio,
                ratio <= targetRatio ? "met" : "NOT met");
    std::printf("  CPU of the whole import        %8.1f ms\n", bench::median(oursWhole));
    std::printf("  wall time of the import        %8.1f ms   rsvg-convert %8.1f ms\n",
                bench::median(oursWall), bench::median(theirsWall));
    return 0;
}
