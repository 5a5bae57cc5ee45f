// The capture road under load: a 10 MB PNG posted as Base64 to the bridge, answered and then imported
// into an open library; and 200 small captures in a row, each answer's latency and the memory around them.
// Targets: the large capture answered in under 150 ms and imported in under 400 ms; no small capture
// answered later than 50 ms; memory flat across the 200.
//
// Measured as the extension meets it: requests come from a client thread over a loopback socket while the
// main thread waits in its event loop and runs the imports, and the inbox holds as many imported ids as it
// keeps, as one in use for a while does.

#include "library/librarymanager.h"
#include "platform/apppaths.h"
#include "platform/blockingwait.h"
#include "platform/fileio.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/captureinboxstate.h"
#include "services/librarycaptureimporter.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvel;

namespace {

// A PNG of noise does not compress: about 10 MB of file.
QByteArray tenMegabytePng() {
    QImage image(1830, 1830, QImage::Format_RGB32);
    QRandomGenerator random(20250301);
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

QByteArray captureRequest(const QString &id, const QByteArray &content) {
    WebCapturePayload payload;
    payload.captureID = id;
    payload.captureType = WebCaptureType::image;
    payload.blobBase64 = QString::fromLatin1(content.toBase64());
    payload.mimeType = QStringLiteral("image/png");
    payload.pageURL = QStringLiteral("https://example.com/");
    payload.capturedAt = QDateTime::currentDateTimeUtc();
    const QByteArray body = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
    return "POST /capture HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
           "bench-token\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The extension is a process of its own: the request is sent from a client thread over a loopback socket
// with plain blocking calls, and timed from the connect to the last byte of the reply (the bridge closes
// after it). Meanwhile the main thread waits in its event loop, as the application's does, and runs what
// the capture starts there.
struct Reply {
    int status = 0;
    double milliseconds = 0;
};

Reply sendOverLoopback(quint16 port, const QByteArray &request) {
    QElapsedTimer timer;
    timer.start();
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t written =
                ::send(socket, request.constData() + sent, size_t(request.size() - sent), 0);
            if (written <= 0)
                break;
            sent += written;
        }
        char buffer[4096];
        for (ssize_t read; (read = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, read);
    }
    ::close(socket);
    return Reply{received.mid(9, 3).toInt(), double(timer.nsecsElapsed()) / 1e6};
}

Reply post(quint16 port, const QByteArray &request) {
    Reply reply;
    QEventLoop loop;
    std::thread client([&] {
        reply = sendOverLoopback(port, request);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return reply;
}

// Runs the event loop until `done` holds, checking every millisecond; false when `limit` passed first.
bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > limit.count())
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
    return done();
}

qint64 residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppPaths::ScopedOverride> paths;
    NotificationCenter notifications;
    std::unique_ptr<LibraryStore> store;
    DatabaseManager database;
    std::unique_ptr<LibraryManager> manager;
    std::unique_ptr<LibraryCaptureImporter> importer;
    std::unique_ptr<CaptureInboxService> inbox;
    std::unique_ptr<CaptureBridgeService> bridge;

    bool make() {
        paths = std::make_unique<AppPaths::ScopedOverride>(folder.path());
        store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{folder.filePath(QStringLiteral("support")), QString()},
            SystemClock::instance());
        const Result<Library> library = store->createLibrary(
            QStringLiteral("Bench"), folderURL(folder.filePath(QStringLiteral("Bench"))), LibraryColor::blue);
        if (!library)
            return false;
        manager = std::make_unique<LibraryManager>(LibraryManager::Dependencies{
            SystemClock::instance(), notifications, database, *store, LibraryServices{}});
        if (!blockingWait(manager->openLibrary(*library), std::chrono::minutes(1)))
            return false;
        importer = std::make_unique<LibraryCaptureImporter>(*manager);
        // An inbox in use for a while: it remembers as many imported ids as it keeps.
        CaptureInboxState used;
        for (qsizetype i = 0; i < CaptureInboxService::maxProcessedIDs; ++i)
            used.processedIDs.insert(Uuid::create().toString().toLower(), QDateTime::currentDateTimeUtc());
        const QString inboxFile = folder.filePath(QStringLiteral("inbox.json"));
        if (!fileio::writeFileAtomically(inboxFile, used.encode()))
            return false;
        inbox = std::make_unique<CaptureInboxService>(
            CaptureInboxService::Dependencies{SystemClock::instance(), notifications, *importer, inboxFile});
        // Opening a library starts the inbox, which reads its file then.
        blockingWait(inbox->startProcessingIfNeeded());
        bridge = std::make_unique<CaptureBridgeService>(
            CaptureBridgeService::Dependencies{SystemClock::instance(),
                                               notifications,
                                               *inbox,
                                               [] { return HealthSnapshot{}; },
                                               [] { return false; },
                                               QString(),
                                               {}});
        bridge->startBridge(0, QStringLiteral("bench-token"));
        return bridge->isRunning();
    }

    qsizetype assetCount() const { return manager->assets.get().size(); }
};

Fixture *fixture = nullptr;
int sequence = 0;

double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_LargeCaptureAnsweredAndImported(benchmark::State &state) {
    const QByteArray png = tenMegabytePng();
    double worstAnswer = 0;
    double worstImport = 0;
    QList<double> answers;
    QList<double> imports;
    for (auto _ : state) {
        const QByteArray request = captureRequest(QStringLiteral("large-%1").arg(++sequence), png);
        const qsizetype before = fixture->assetCount();
        QElapsedTimer timer;
        timer.start();
        const Reply reply = post(fixture->bridge->listeningPort(), request);
        const double answered = reply.milliseconds;
        const double sinceStart = double(timer.nsecsElapsed()) / 1e6;
        const bool arrived =
            runEventsUntil([before] { return fixture->assetCount() != before; }, std::chrono::seconds(20));
        const double imported = double(timer.nsecsElapsed()) / 1e6 - sinceStart;
        if (reply.status != 202 || !arrived)
            state.SkipWithError("the capture was not answered 202 and imported");
        worstAnswer = std::max(worstAnswer, answered);
        worstImport = std::max(worstImport, imported);
        answers.append(answered);
        imports.append(imported);
        state.SetIterationTime((answered + imported) / 1000.0);
    }
    state.counters["png_MB"] = double(png.size()) / 1e6;
    state.counters["worst_answer_ms"] = worstAnswer;
    state.counters["worst_import_ms"] = worstImport;
    state.counters["median_answer_ms"] = median(answers);
    state.counters["median_import_ms"] = median(imports);
}

void BM_SmallCapturesInARow(benchmark::State &state) {
    const QByteArray png = [] {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        return bytes;
    }();
    double worstAnswer = 0;
    QList<double> answers;
    qint64 memoryBefore = 0;
    qint64 memoryAfter = 0;
    for (auto _ : state) {
        memoryBefore = residentKilobytes();
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < 200; ++i) {
            const QByteArray request = captureRequest(QStringLiteral("small-%1").arg(++sequence), png);
            const Reply reply = post(fixture->bridge->listeningPort(), request);
            if (reply.status != 202)
                state.SkipWithError("a small capture was not answered 202");
            worstAnswer = std::max(worstAnswer, reply.milliseconds);
            answers.append(reply.milliseconds);
        }
        runEventsUntil([] { return !blockingWait(fixture->inbox->isProcessing()); }, std::chrono::minutes(1));
        memoryAfter = residentKilobytes();
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    state.counters["worst_answer_ms"] = worstAnswer;
    state.counters["median_answer_ms"] = median(answers);
    state.counters["rss_before_MB"] = double(memoryBefore) / 1024;
    state.counters["rss_after_MB"] = double(memoryAfter) / 1024;
}

} // namespace

BENCHMARK(BM_LargeCaptureAnsweredAndImported)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallCapturesInARow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture made;
    if (!made.make()) {
        std::fprintf(stderr, "capture_bench could not open its library or start the bridge\n");
        return 1;
    }
    fixture = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.bridge->stopBridge();
    blockingWait(made.manager->closeLibrary());
    return 0;
}
