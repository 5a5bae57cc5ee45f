// A capture as the user meets it: the browser extension posts a screenshot to the app's bridge and the
// user waits until it shows in the grid. The app is this process, with a library open, the main window's
// content view and sidebar over it, and the capture bridge, inbox and importer wired as the application
// wires them; the extension is `curl`, a process of its own, posting over the loopback socket.
//
// Figures, in a library of 100,000 assets against the same in an empty library (the reference), each with
// its median, worst round and the load average:
// - answered: curl's time from connecting to the last byte of the bridge's reply;
// - in the grid: from curl's start to the grid's first paint that holds the new asset;
// - after the answer: the second less the first (the import, the change's debounce, the reload's quiet
//   period, the pass and the paint).
// Target: a capture in the grid of the large library at most 50 ms later than in the empty one.
//
// Then, in the large library: a 10 MB PNG posted as Base64 (answered in under 150 ms, in the grid in under
// 400 ms after the answer), and 200 small captures in a row (none answered later than 50 ms, memory flat).
// The inbox remembers as many imported ids as it keeps, as one in use for a while does.

#include "benchsupport.h"
#include "contentworkspace.h"

#include "platform/apppaths.h"
#include "platform/fileio.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/captureinboxstate.h"
#include "services/librarycaptureimporter.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarvel;

namespace {

constexpr int rounds = 9;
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

// The application's capture road over a content workspace's library: importer, inbox and bridge.
struct CaptureApp {
    QTemporaryDir home;
    AppPaths::ScopedOverride paths{home.path()};
    bench::ContentWorkspace workspace;
    std::unique_ptr<LibraryCaptureImporter> importer;
    std::unique_ptr<CaptureInboxService> inbox;
    std::unique_ptr<CaptureBridgeService> bridge;
    int sequence = 0;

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
        // The bridge takes a port that is free now, as it listens on the one it is given.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        bridge->startBridge(port, bridgeToken);
        return bridge->isRunning();
    }

    ~CaptureApp() {
        if (bridge)
            bridge->stopBridge();
        workspace.settle();
    }

    qsizetype assetsInGrid() const { return workspace.content->gridView().assets().size(); }

    // The capture's JSON body in a file of its own, for curl to send.
    QString writeCaptureBody(const QByteArray &png) {
        WebCapturePayload payload;
        payload.captureID = Uuid::create().toString().toLower();
        payload.captureType = WebCaptureType::image;
        payload.blobBase64 = QString::fromLatin1(png.toBase64());
        payload.mimeType = QStringLiteral("image/png");
        payload.pageURL = QStringLiteral("https://example.com/checkout");
        payload.pageTitle = QStringLiteral("Checkout");
        payload.capturedAt = QDateTime::currentDateTimeUtc();
        const QString path = home.filePath(QStringLiteral("capture-%1.json").arg(++sequence));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact)) < 0)
            return QString();
        return path;
    }
};

// The extension's post, made by a curl process: the body as the extension sends it (JSON, no
// "Expect: 100-continue"), and curl's own measure of the exchange from connect to the reply's end.
class CurlPost {
public:
    CurlPost(quint16 port, const QString &bodyFile) {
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

private:
    QProcess m_process;
    double m_answeredMs = 0;
};

struct CaptureTimes {
    std::vector<double> answered;
    std::vector<double> inGrid;
    std::vector<double> afterAnswer;
};

// One capture posted by curl, timed to the grid's first paint that holds it; false when it never came.
bool captureToGrid(CaptureApp &app, const QByteArray &png, CaptureTimes &times) {
    const QString body = app.writeCaptureBody(png);
    const qsizetype before = app.assetsInGrid();
    bench::GridPaintProbe probe(app.workspace, [&app, before] { return app.assetsInGrid() > before; });
    const auto start = std::chrono::steady_clock::now();
    CurlPost post(app.bridge->listeningPort(), body);
    const double inGrid = probe.waitFrom(start);
    const bool answered = post.waitForAnswer();
    QFile::remove(body);
    app.workspace.settle();
    if (!answered || inGrid < 0)
        return false;
    times.answered.push_back(post.answeredMs());
    times.inGrid.push_back(inGrid);
    times.afterAnswer.push_back(inGrid - post.answeredMs());
    return true;
}

// Screenshots captured one after another into a library of `assetCount` assets.
std::optional<CaptureTimes> screenshotCaptures(int assetCount) {
    CaptureApp app;
    if (!app.make(assetCount))
        return std::nullopt;
    CaptureTimes times;
    for (int round = 0; round < rounds; ++round) {
        if (!captureToGrid(app, screenshotPng(round), times))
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
    for (int round = 0; round < 5; ++round) {
        if (!captureToGrid(app, tenMegabytePng(round), large)) {
            std::fprintf(stderr, "a 10 MB capture did not reach the grid\n");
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
    print("in the grid after the answer", large.afterAnswer);

    const QByteArray small = smallPng();
    std::vector<double> answers;
    const qint64 memoryBefore = bench::residentKilobytes();
    for (int i = 0; i < 200; ++i) {
        const QString body = app.writeCaptureBody(small);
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
        "Targets: the 10 MB capture answered under 150 ms and in the grid under 400 ms after; no small "
        "capture answered later than 50 ms; memory flat.\n");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const double loadBefore = bench::loadAverage();
    const std::optional<CaptureTimes> empty = screenshotCaptures(0);
    const std::optional<CaptureTimes> large = screenshotCaptures(bench::largeLibraryAssetCount);
    if (!empty || !large) {
        std::fprintf(stderr, "capture_bench: a capture did not reach the grid\n");
        return 1;
    }
    std::printf(
        "\nA screenshot captured with curl into the bridge, to the grid's paint, %d rounds; load average "
        "%.1f before, %.1f after:\n",
        rounds, loadBefore, bench::loadAverage());
    bench::printAgainstReference("answered, 100,000 assets", bench::summaryOf(large->answered),
                                 "empty library", bench::summaryOf(empty->answered));
    bench::printAgainstReference("in the grid, 100,000 assets", bench::summaryOf(large->inGrid),
                                 "empty library", bench::summaryOf(empty->inGrid));
    bench::printAgainstReference("after the answer, 100,000 assets", bench::summaryOf(large->afterAnswer),
                                 "empty library", bench::summaryOf(empty->afterAnswer));
    const double extra = bench::median(large->inGrid) - bench::median(empty->inGrid);
    std::printf("In the grid %.1f ms later than in the empty library (target: at most 50 ms): %s\n", extra,
                extra <= 50 ? "met" : "MISSED");
    largeAndSmallCaptures();
    return 0;
}
