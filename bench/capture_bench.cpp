// A capture as the user meets it: the browser extension posts a screenshot to the app's bridge and the
// user waits until it shows in the grid. The extension is `curl`, a process of its own, posting over the
// loopback socket. Run on X11 (one command):
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/capture_bench
//
// First the app itself (the `tarvel` program built beside this one, started as a user starts it, reopening
// its library, its bridge on a port of its own), timed from outside: each round's capture is a picture of one
// colour unlike the round before's, and this program reads a few pixels of the grid's first cell back from
// the X server about every millisecond until they take that colour (where the cell lies is found by a first
// capture, not timed). Then the same road inside this process, the main window's content view and sidebar
// over the library with the capture bridge, inbox and importer wired as the application wires them, its end
// the frame that shows the new cell and its thumbnail on the X screen (see screenframe.h): the part of the
// wait the content view accounts for.
//
// Figures, in a library of 100,000 assets against the same in an empty library (the reference), each with
// its median, worst round and the load average:
// - answered: curl's time from connecting to the last byte of the bridge's reply;
// - on screen: from the post's start (curl's end less its own measure of the exchange) until the new
//   asset's thumbnail is on the X screen: the user's wait. Curl's own start is left out: started from
//   this process while it holds a library of 100,000 assets, it took 20 to 80 ms longer than from a small
//   one, a cost of the bench that the extension, a process of the browser, never pays;
// - after the answer: from curl's end, the reply in hand, until on screen (the import, the change's
//   debounce, the reload's quiet period, the pass, the thumbnail's load and the frame).
// Target: a capture on screen in the large library at most 50 ms later than in the empty one.
//
// Then, in this process and the large library: a 10 MB PNG posted as Base64 (answered in under 150 ms, on
// screen under 400 ms after the answer), and 200 small captures in a row (none answered later than 50 ms,
// memory flat). The inbox remembers as many imported ids as it keeps, as one in use for a while does.
//
// `--verbose` prints the app's output on stderr, each line timed from the start of its round; `--rounds N`
// sets the rounds of each figure (9 unless given); `--parts app,content,large` runs only the named parts (the
// app timed from outside, the content view in process, the 10 MB and small captures; all unless given).

#include "appprocess.h"
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "platform/apppaths.h"
#include "browser/grid/assetthumbnailview.h"
#include "platform/fileio.h"
#include "platform/userdefaults.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/captureinboxstate.h"
#include "services/librarycaptureimporter.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarvel;

namespace {

int rounds = 9;
// With --verbose, the app's output goes to stderr, each line timed from the start of the round it came in,
// and each round's times in this process.
bool verbose = false;
const QString bridgeToken = QStringLiteral("bench-token");

// A screenshot of a web page: bars, cards and text, the round's number among them so that no two match.
QByteArray screenshotPng(int number) {
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(248, 250, 252));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1440, 64, QColor(30, 41, 59));
    for (int card = 0; card < 6; ++card)
        painter.fillRect(80 + (card % 3) * 440, 120 + (card / 3) * 360, 400, 320,
                         QColor(59, 130, 246, 40 + card * 30));
    painter.setPen(QColor(15, 23, 42));
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.drawText(100, 200, QStringLiteral("Checkout, capture %1").arg(number));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A PNG of noise does not compress: about 10 MB of file.
QByteArray tenMegabytePng(int number) {
    QImage image(1830, 1830, QImage::Format_RGB32);
    QRandomGenerator random(20250301 + number);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xFF000000;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(0);
    writer.write(image);
    return bytes;
}

QByteArray smallPng() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A loopback port that is free now: the bridge listens on the one it is given.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The capture's JSON body in a file of its own in `folder`, for curl to send.
QString writeCaptureBody(const QString &folder, const QByteArray &png) {
    static int sequence = 0;
    WebCapturePayload payload;
    payload.captureID = Uuid::create().toString().toLower();
    payload.captureType = WebCaptureType::image;
    payload.blobBase64 = QString::fromLatin1(png.toBase64());
    payload.mimeType = QStringLiteral("image/png");
    payload.pageURL = QStringLiteral("https://example.com/checkout");
    payload.pageTitle = QStringLiteral("Checkout");
    payload.capturedAt = QDateTime::currentDateTimeUtc();
    const QString path = QDir(folder).filePath(QStringLiteral("capture-%1.json").arg(++sequence));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact)) < 0)
        return QString();
    return path;
}

// The application's capture road over a content workspace's library: importer, inbox and bridge.
struct CaptureApp {
    QTemporaryDir home;
    AppPaths::ScopedOverride paths{home.path()};
    bench::ContentWorkspace workspace;
    std::unique_ptr<LibraryCaptureImporter> importer;
    std::unique_ptr<CaptureInboxService> inbox;
    std::unique_ptr<CaptureBridgeService> bridge;

    bool make(int assetCount) {
        if (!workspace.make(assetCount))
            return false;
        LibraryManager &manager = *workspace.library.manager;
        importer = std::make_unique<LibraryCaptureImporter>(manager);
        CaptureInboxState used;
        for (qsizetype i = 0; i < CaptureInboxService::maxProcessedIDs; ++i)
            used.processedIDs.insert(Uuid::create().toString().toLower(), QDateTime::currentDateTimeUtc());
        const QString inboxFile = home.filePath(QStringLiteral("inbox.json"));
        if (!fileio::writeFileAtomically(inboxFile, used.encode()))
            return false;
        inbox = std::make_unique<CaptureInboxService>(CaptureInboxService::Dependencies{
            SystemClock::instance(), NotificationCenter::defaultCenter(), *importer, inboxFile});
        blockingWait(inbox->startProcessingIfNeeded()); // opening a library starts the inbox
        bridge = std::make_unique<CaptureBridgeService>(
            CaptureBridgeService::Dependencies{SystemClock::instance(),
                                               NotificationCenter::defaultCenter(),
                                               *inbox,
                                               [] { return HealthSnapshot{}; },
                                               [] { return false; },
                                               QString(),
                                               {}});
        bridge->startBridge(freePort(), bridgeToken);
        return bridge->isRunning();
    }

    ~CaptureApp() {
        if (bridge)
            bridge->stopBridge();
        workspace.settle();
    }

};

// The extension's post, made by a curl process: the body as the extension sends it (JSON, no
// "Expect: 100-continue"), curl's own measure of the exchange from connect to the reply's end, and when
// curl ended with the reply in hand. Curl's measure leaves out its own start and its reading of the body
// file (some 100 ms for 10 MB on a busy machine): what follows the answer is timed from curl's end.
class CurlPost {
public:
    CurlPost(quint16 port, const QString &bodyFile) {
        QObject::connect(&m_process, &QProcess::finished, &m_process,
                         [this] { m_endedAt = std::chrono::steady_clock::now(); });
        m_process.start(QStringLiteral("curl"),
                        {QStringLiteral("--silent"), QStringLiteral("--output"), QStringLiteral("/dev/null"),
                         QStringLiteral("--write-out"), QStringLiteral("%{http_code} %{time_total}"),
                         QStringLiteral("--header"), QStringLiteral("Authorization: Bearer ") + bridgeToken,
                         QStringLiteral("--header"), QStringLiteral("Content-Type: application/json"),
                         QStringLiteral("--header"), QStringLiteral("Expect:"),
                         QStringLiteral("--data-binary"), QLatin1Char('@') + bodyFile,
                         QStringLiteral("http://127.0.0.1:%1/capture").arg(port)});
    }

    // Runs the event loop until curl has ended (or a minute); whether it was answered 202.
    bool waitForAnswer() {
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() != QProcess::NotRunning && waited.elapsed() < 60'000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const QList<QByteArray> written = m_process.readAllStandardOutput().split(' ');
        m_answeredMs = written.value(1).toDouble() * 1000;
        return written.value(0) == "202";
    }

    double answeredMs() const { return m_answeredMs; }
    // The milliseconds from `start` until curl ended, the reply read (after waitForAnswer).
    double endedMsFrom(std::chrono::steady_clock::time_point start) const {
        return std::chrono::duration<double, std::milli>(m_endedAt.value_or(start) - start).count();
    }
    // The milliseconds from `start` until curl began the exchange, its body file read.
    double sentMsFrom(std::chrono::steady_clock::time_point start) const {
        return endedMsFrom(start) - m_answeredMs;
    }

private:
    QProcess m_process;
    double m_answeredMs = 0;
    std::optional<std::chrono::steady_clock::time_point> m_endedAt;
};

struct CaptureTimes {
    std::vector<double> answered;
    std::vector<double> cellOnScreen;
    std::vector<double> onScreen;
    std::vector<double> afterAnswer;
};

// Whether a painted widget is the grid's cell of an asset not in `before`, showing its thumbnail when
// `withThumbnail`.
bool isNewCell(const QWidget &painted, const QSet<Uuid> &before, bool withThumbnail) {
    const auto *cell = qobject_cast<const AssetThumbnailView *>(&painted);
    return cell && cell->asset() && !before.contains(cell->asset()->id) && (!withThumbnail || !cell->image().isNull());
}

// One capture posted by curl, timed to the frames on screen that show its cell and its thumbnail; false
// when they never came.
bool captureToScreen(CaptureApp &app, const QByteArray &png, CaptureTimes &times) {
    const QString body = writeCaptureBody(app.home.path(), png);
    QSet<Uuid> before;
    for (const ShownAsset &asset : app.workspace.content->gridView().shownAssets())
        before.insert(asset.id);
    bench::ScreenFrameProbe cellShown(app.workspace.window,
                                      [&before](QWidget &painted) { return isNewCell(painted, before, false); });
    bench::ScreenFrameProbe thumbnailShown(app.workspace.window,
                                           [&before](QWidget &painted) { return isNewCell(painted, before, true); });
    const auto start = std::chrono::steady_clock::now();
    CurlPost post(app.bridge->listeningPort(), body);
    const double onScreen = thumbnailShown.waitFrom(start);
    const double cellOnScreen = cellShown.waitFrom(start);
    const bool answered = post.waitForAnswer();
    QFile::remove(body);
    app.workspace.settle();
    if (!answered || onScreen < 0 || cellOnScreen < 0)
        return false;
    if (verbose)
        std::fprintf(stderr,
                     "round: curl sent at %.1f ms, answered in %.1f ms, ended at %.1f ms; cell on screen at %.1f "
                     "ms, thumbnail at %.1f ms\n",
                     post.sentMsFrom(start), post.answeredMs(), post.endedMsFrom(start), cellOnScreen, onScreen);
    times.answered.push_back(post.answeredMs());
    times.cellOnScreen.push_back(cellOnScreen - post.sentMsFrom(start));
    times.onScreen.push_back(onScreen - post.sentMsFrom(start));
    times.afterAnswer.push_back(onScreen - post.endedMsFrom(start));
    return true;
}

// Screenshots captured one after another into a library of `assetCount` assets.
std::optional<CaptureTimes> screenshotCaptures(int assetCount) {
    CaptureApp app;
    if (!app.make(assetCount))
        return std::nullopt;
    CaptureTimes times;
    for (int round = 0; round < rounds; ++round) {
        if (!captureToScreen(app, screenshotPng(round), times))
            return std::nullopt;
    }
    return times;
}

void largeAndSmallCaptures() {
    CaptureApp app;
    if (!app.make(bench::largeLibraryAssetCount)) {
        std::fprintf(stderr, "capture_bench could not open the large library\n");
        return;
    }
    CaptureTimes large;
    for (int round = 0; round < rounds; ++round) {
        if (!captureToScreen(app, tenMegabytePng(round), large)) {
            std::fprintf(stderr, "a 10 MB capture did not reach the screen\n");
            return;
        }
    }
    const double megabytes = double(tenMegabytePng(0).size()) / 1e6;
    std::printf("\n%.1f MB PNG captured into %d assets, %zu rounds, load average %.1f:\n", megabytes,
                bench::largeLibraryAssetCount, large.answered.size(), bench::loadAverage());
    const auto print = [](const char *figure, const std::vector<double> &values) {
        const bench::RoundTimes times = bench::summaryOf(values);
        std::printf("  %-30s median %8.1f ms (worst %8.1f)\n", figure, times.median, times.worst);
    };
    print("answered", large.answered);
    print("on screen after the answer", large.afterAnswer);

    const QByteArray small = smallPng();
    std::vector<double> answers;
    const qint64 memoryBefore = bench::residentKilobytes();
    for (int i = 0; i < 200; ++i) {
        const QString body = writeCaptureBody(app.home.path(), small);
        CurlPost post(app.bridge->listeningPort(), body);
        if (!post.waitForAnswer())
            std::fprintf(stderr, "a small capture was not answered 202\n");
        answers.push_back(post.answeredMs());
        QFile::remove(body);
    }
    QElapsedTimer waited;
    waited.start();
    while (blockingWait(app.inbox->isProcessing()) && waited.elapsed() < 120'000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    app.workspace.settle();
    const qint64 memoryAfter = bench::residentKilobytes();
    print("200 small captures: answered", answers);
    std::printf("  memory: %.1f MB before the 200, %.1f MB after\n", double(memoryBefore) / 1024,
                double(memoryAfter) / 1024);
    std::printf(
        "Targets: the 10 MB capture answered under 150 ms and on screen under 400 ms after; no small "
        "capture answered later than 50 ms; memory flat.\n");
}

// The verdict: how much later a capture shows in the large library than in the empty one.
void printLater(bench::RoundTimes large, bench::RoundTimes empty) {
    const double extra = large.median - empty.median;
    const double worstExtra = large.worst - empty.worst;
    std::printf("On screen %.1f ms later than in the empty library (worst rounds: %.1f ms later); target at most "
                "+50 ms: median %s, worst %s\n",
                extra, worstExtra, extra <= 50 ? "met" : "NOT met", worstExtra <= 50 ? "met" : "NOT met");
}

// ---- The app as the user runs it, timed from outside on the screen ----

// The colour a round's capture is filled with: each unlike the one before, so that the cell that shows the
// newest capture changes colour when the next one arrives.
QColor roundColour(int round) {
    static const QColor colours[] = {QColor(230, 30, 40), QColor(30, 200, 60),  QColor(40, 70, 230),
                                     QColor(240, 200, 20), QColor(200, 30, 200), QColor(20, 200, 210)};
    return colours[round % std::size(colours)];
}

// A screenshot-sized PNG of one colour.
QByteArray solidPng(const QColor &colour) {
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Whether a pixel read back from the screen is `colour` (the thumbnail is a JPEG, scaled).
bool isColour(QRgb pixel, const QColor &colour) {
    return std::abs(qRed(pixel) - colour.red()) <= 24 && std::abs(qGreen(pixel) - colour.green()) <= 24 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 24;
}

// The screen's pixels in `area` (all of it when empty), read back from the X server.
QImage screenPixels(const QRect &area = {}) {
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect read = area.isEmpty() ? QRect(QPoint(), screen->size()) : area;
    return screen->grabWindow(0, read.x(), read.y(), read.width(), read.height()).toImage();
}

// Where `colour` covers the screen: the bounds of its pixels, sampled every 4 pixels (empty: nowhere).
QRect whereShown(const QColor &colour) {
    const QImage screen = screenPixels();
    QRect found;
    for (int y = 0; y < screen.height(); y += 4) {
        for (int x = 0; x < screen.width(); x += 4) {
            if (isColour(screen.pixel(x, y), colour))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

std::chrono::steady_clock::time_point roundStart = std::chrono::steady_clock::now();

// The app started as the user starts it, reopening its library, with the bridge on a port of its own; ended
// with this object.
class AppProcess {
public:
    AppProcess(const QString &program, const QString &libraryFolder, const QString &display, const QString &bus) {
        if (!m_root.isValid())
            return;
        m_port = freePort();
        {
            const AppPaths::ScopedOverride paths(m_root.path());
            UserDefaults defaults(AppPaths::userDefaultsFile());
            AppSettings settings(defaults);
            settings.webCaptureBridgePort.set(m_port);
            settings.webCaptureBridgeToken.set(bridgeToken);
        }
        if (!bench::registerCurrentLibrary(m_root.path(), libraryFolder))
            return;
        m_process.setProcessEnvironment(bench::appEnvironment(m_root.path(), QStringLiteral("xcb"), display, bus));
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // What the app prints, timed from the round's start, tells where a round's time goes.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (verbose)
                    std::fprintf(stderr, "%9.1f ms  %s\n", bench::millisecondsSince(roundStart), line.constData());
            }
        });
        m_process.start(program, {});
        m_process.waitForStarted();
    }
    ~AppProcess() { bench::endProcess(m_process, 20'000); }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QString folder() const { return m_root.path(); }

    // Waits until the app has used no more than 2% of a core for half a second (or 60 s), so that a round
    // does not pay for the work of the one before.
    void waitUntilIdle() const {
        QElapsedTimer waited;
        waited.start();
        qint64 before = bench::cpuTicks(m_process.processId());
        while (waited.elapsed() < 60'000) {
            QThread::msleep(500);
            const qint64 now = bench::cpuTicks(m_process.processId());
            if (now < 0 || now - before <= 1)
                return;
            before = now;
        }
    }

private:
    QTemporaryDir m_root{QStringLiteral("/tmp/tarvel-capture-bench-XXXXXX")};
    QProcess m_process;
    quint16 m_port = 0;
};

// Runs the event loop until `shown` holds, reading the screen about every millisecond; when it did, or nothing
// after 60 s.
std::optional<std::chrono::steady_clock::time_point> pollScreen(const std::function<bool()> &shown) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60'000) {
        if (shown())
            return std::chrono::steady_clock::now();
        QApplication::processEvents();
        QThread::usleep(1000);
    }
    return std::nullopt;
}

struct ScreenTimes {
    std::vector<double> answered;
    std::vector<double> onScreen;
    std::vector<double> afterAnswer;
};

// Screenshots captured one after another into the app reopening `libraryFolder`, each timed from the post's
// start until its thumbnail shows in the grid's first cell on the screen.
std::optional<ScreenTimes> appCaptures(const QString &program, const QString &libraryFolder, const QString &display,
                                       const QString &bus) {
    AppProcess app(program, libraryFolder, display, bus);
    if (!app.isRunning()) {
        std::fprintf(stderr, "the app did not start\n");
        return std::nullopt;
    }
    // A first capture, once the bridge answers, finds where the newest capture shows: its cell's top left
    // quarter.
    QElapsedTimer waited;
    waited.start();
    std::optional<QRect> firstCell;
    while (!firstCell && waited.elapsed() < 120'000) {
        const QString body = writeCaptureBody(app.folder(), solidPng(roundColour(0)));
        CurlPost post(app.port(), body);
        const bool answered = post.waitForAnswer();
        QFile::remove(body);
        if (!answered) {
            QThread::msleep(200);
            continue;
        }
        while (!firstCell && waited.elapsed() < 120'000) {
            const QRect shown = whereShown(roundColour(0));
            if (!shown.isEmpty())
                firstCell = shown;
            else
                QThread::msleep(100);
        }
    }
    if (!firstCell) {
        std::fprintf(stderr, "the app's first capture did not show on the screen\n");
        return std::nullopt;
    }
    app.waitUntilIdle();
    const QRect probe(firstCell->topLeft() + QPoint(firstCell->width() / 4, firstCell->height() / 4), QSize(2, 2));
    ScreenTimes times;
    for (int round = 1; round <= rounds; ++round) {
        const QColor colour = roundColour(round);
        const QString body = writeCaptureBody(app.folder(), solidPng(colour));
        const auto start = std::chrono::steady_clock::now();
        roundStart = start;
        CurlPost post(app.port(), body);
        const auto shown = pollScreen([&] { return isColour(screenPixels(probe).pixel(0, 0), colour); });
        const bool answered = post.waitForAnswer();
        QFile::remove(body);
        if (!shown || !answered) {
            std::fprintf(stderr, "round %d's capture was %s\n", round,
                         answered ? "answered but not shown" : "not answered");
            return std::nullopt;
        }
        const double onScreen = std::chrono::duration<double, std::milli>(*shown - start).count();
        if (verbose)
            std::fprintf(stderr, "%9.1f ms  on screen (curl ended at %.1f ms)\n", onScreen, post.endedMsFrom(start));
        times.answered.push_back(post.answeredMs());
        times.onScreen.push_back(onScreen - post.sentMsFrom(start));
        times.afterAnswer.push_back(onScreen - post.endedMsFrom(start));
        app.waitUntilIdle();
    }
    return times;
}

// The app itself, empty and reopening 100,000 assets; false when it could not be timed.
bool appAgainstEmpty(const QString &display) {
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "capture_bench needs the app: build the target tarvel\n");
        return false;
    }
    QTemporaryDir libraries(QStringLiteral("/tmp/tarvel-capture-libraries-XXXXXX"));
    const QString emptyFolder = libraries.filePath(QStringLiteral("Empty Library"));
    {
        const AppPaths::ScopedOverride paths(libraries.filePath(QStringLiteral("maker")));
        LibraryStore store(LibraryStore::Folders::application(), SystemClock::instance());
        if (!store.createLibrary(QStringLiteral("Empty"), folderURL(emptyFolder), LibraryColor::blue))
            return false;
    }
    const std::optional<QString> largeFolder =
        bench::makeLibraryFolder(libraries.filePath(QStringLiteral("Large Library")), std::nullopt);
    if (!largeFolder)
        return false;
    const bench::SessionServer bus = bench::sessionBus();
    const double loadBefore = bench::loadAverage();
    const std::optional<ScreenTimes> empty = appCaptures(program, emptyFolder, display, bus.address());
    const std::optional<ScreenTimes> large = appCaptures(program, *largeFolder, display, bus.address());
    if (!empty || !large) {
        std::fprintf(stderr, "capture_bench: a capture into the app did not reach the screen\n");
        return false;
    }
    std::printf("\nThe app itself (a process of its own on the X screen): a screenshot posted by curl until its "
                "thumbnail is on the screen, read back about every millisecond, %d rounds; load average %.1f "
                "before, %.1f after:\n",
                rounds, loadBefore, bench::loadAverage());
    bench::printAgainstReference("answered, 100,000 assets", bench::summaryOf(large->answered), "empty library",
                                 bench::summaryOf(empty->answered));
    bench::printAgainstReference("on screen, 100,000 assets", bench::summaryOf(large->onScreen), "empty library",
                                 bench::summaryOf(empty->onScreen));
    bench::printAgainstReference("after the answer, 100,000 assets", bench::summaryOf(large->afterAnswer),
                                 "empty library", bench::summaryOf(empty->afterAnswer));
    printLater(bench::summaryOf(large->onScreen), bench::summaryOf(empty->onScreen));
    return true;
}

// The content view and sidebar alone, in this process, in the large library and an empty one; false when a
// capture did not reach the screen.
bool contentViewAgainstEmpty() {
    const double loadBefore = bench::loadAverage();
    const std::optional<CaptureTimes> empty = screenshotCaptures(0);
    const std::optional<CaptureTimes> large = screenshotCaptures(bench::largeLibraryAssetCount);
    if (!empty || !large) {
        std::fprintf(stderr, "capture_bench: a capture did not reach the screen\n");
        return false;
    }
    std::printf(
        "\nThe content view and sidebar alone, in this process (where the app's time goes): a screenshot captured "
        "with curl into the bridge, to its frame on the X screen, %d rounds; load average %.1f before, %.1f "
        "after:\n",
        rounds, loadBefore, bench::loadAverage());
    bench::printAgainstReference("answered, 100,000 assets", bench::summaryOf(large->answered),
                                 "empty library", bench::summaryOf(empty->answered));
    bench::printAgainstReference("cell on screen, 100,000 assets", bench::summaryOf(large->cellOnScreen),
                                 "empty library", bench::summaryOf(empty->cellOnScreen));
    bench::printAgainstReference("thumbnail on screen, 100,000 assets", bench::summaryOf(large->onScreen),
                                 "empty library", bench::summaryOf(empty->onScreen));
    bench::printAgainstReference("after the answer, 100,000 assets", bench::summaryOf(large->afterAnswer),
                                 "empty library", bench::summaryOf(empty->afterAnswer));
    printLater(bench::summaryOf(large->onScreen), bench::summaryOf(empty->onScreen));
    return true;
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication application(argc, argv);
    if (!bench::reportScreen("build/bench/capture_bench"))
        return 1;
    const QStringList arguments = QCoreApplication::arguments();
    verbose = arguments.contains(QStringLiteral("--verbose"));
    rounds = std::max(1, bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("9")).toInt());
    const QStringList parts = bench::argumentAfter(arguments, QStringLiteral("--parts"))
                                  .value_or(QStringLiteral("app,content,large"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("app")) && !appAgainstEmpty(qEnvironmentVariable("DISPLAY")))
        return 1;
    if (parts.contains(QStringLiteral("content")) && !contentViewAgainstEmpty())
        return 1;
    if (parts.contains(QStringLiteral("large")))
        largeAndSmallCaptures();
    return 0;
}
