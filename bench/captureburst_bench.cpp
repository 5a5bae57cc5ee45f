// A burst of large captures: 100 captures of 16 MB each posted to the capture bridge at once, as a browser
// extension sending a full-page capture from many tabs would, by two kinds of client: ones that read while
// they send (a browser), and ones that send their whole request before they read (simple clients, which
// lose an answer given while they send if the connection is reset under them). Each kind's burst goes to a
// fresh process, and this process is the 100 clients, each on its own connection over loopback.
//
// The process served is, by default, the bridge and the inbox alone in a child process of this program
// (`--serve`), wired as the application wires them, their import target a stand-in that decodes each
// capture's content and drops it, so the child's memory holds only what the bridge and the inbox keep. With
// `--app`, it is the application itself (the `tarvel` program built beside this one, offscreen, over an empty
// library of its own), each capture a screenshot PNG that it imports: its decoded images, its inbox and its
// allocator's heaps count too.
//
// Figures per kind, with the load average before and after:
// - the answers by status, and the slowest answer after its request's last byte was sent (a client refused
//   while it still sends counts from its refusal; one that sends all first from its last byte);
// - the served process's resident memory (VmRSS) before the burst, its peak (VmHWM) over the burst, and its
//   resident memory once settled: every answer in, then the process idle and its memory steady for three
//   looks half a second apart (for the app, every capture imported by then).
// Targets: every request answered 202, 503 or 413, the slowest within 5 s of its last byte; peak under
// 1 GiB (what the bridge may hold in bodies and the inbox in content waiting, with the decoding of one);
// settled under 256 MiB for the bridge alone, and within 64 MiB of where it started for the app.
//
// `--clients N` and `--megabytes M` change the burst (100 and 16 unless given); `--kind reading` or
// `--kind writing-first` runs one kind only; `--hold S` keeps the served process S seconds after its figures,
// to look into it; `--app-under PROGRAM` starts the app under that program (a profiler such as heaptrack).
//
// `--peers` runs, instead of the bursts, the bridge alone among peers without the token, each kind in a fresh
// child that may hold 4096 descriptors (what the app asks for): none at all; 2,400 peers each trickling a
// header that never ends, a byte every 1.5 s (reconnecting when let go); 2,000 peers each holding a header of
// 60 KiB that never ends, gone once let go; and the same 2,000 reconnecting at once whenever they are let go
// or refused. Among them, for 10 s, an authorised capture and a health request every quarter second, each
// from a fresh connection: the slowest answer of each from its connect (target: under 1 s), and the slowest
// connect alone; the status a capture of 250 MB gets to its header (100 Continue, not 503); and the child's
// resident memory before the peers, with them, and settled once they have left. `--rounds N` repeats each
// kind in N fresh children and prints medians (3); `--peer-kind none|trickling|header-heavy|
// header-heavy-reconnecting` runs one kind only.
//
// `--silent` runs instead the first health request after 0, 400 and 1,000 peers that connect and say
// nothing, the bridge alone in a child whose hard descriptor limit is 1,024 (a desktop session that allows
// no more), in `--rounds N` fresh children each (5): the median and slowest answer from the connect.
// Target: under 100 ms, as under a higher limit.

#include "appprocess.h"
#include "benchsupport.h"

#include "platform/descriptorlimit.h"
#include "platform/freememory.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "services/capturebridgeservice.h"
#include "services/captureimporttarget.h"
#include "services/captureinboxservice.h"
#include "settings/appsettings.h"
#include "support/loopbackconnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace tarvel;
using namespace tarvel::bench;
using tarvel::test::connectLoopbackWithoutWaiting;

namespace {

const QByteArray token = "burst-token";

// How long the served process is kept once its figures are printed, to look into it from outside.
int holdSeconds = 0;
// A program the app is started under (a profiler), with the app's path and arguments after it.
QString appWrapper;

enum class ClientKind { readsWhileSending, sendsAllFirst };

const char *kindName(ClientKind kind) {
    return kind == ClientKind::readsWhileSending ? "clients that read while they send"
                                                 : "clients that send all, then read";
}

// Stands in for the library: decodes each capture's content as an import reads it, and keeps nothing.
class DiscardingImporter final : public CaptureImportTarget {
public:
    QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override {
        const QByteArray content = QByteArray::fromBase64(payload.blobBase64.value_or(QString()).toLatin1());
        Asset asset;
        asset.id = Uuid::create();
        asset.name = payload.captureID;
        asset.fileSize = content.size();
        co_return asset;
    }
    QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload, QDateTime) override {
        co_return std::nullopt;
    }
};

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The child: the bridge and the inbox until killed. Prints "READY <port>" once listening.
int serve(int argc, char **argv) {
    // As the app's process does.
    limitHeapsForThreads();
    // What the app asks for, and no more: a desktop session's 1024 raised to 4096.
    raiseOpenDescriptorLimit(applicationDescriptorLimit);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > rlim_t(applicationDescriptorLimit)) {
        limit.rlim_cur = rlim_t(applicationDescriptorLimit);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    NotificationCenter notifications;
    DiscardingImporter importer;
    CaptureInboxService inbox{{SystemClock::instance(), notifications, importer,
                               folder.filePath(QStringLiteral("capture-inbox-state.json"))}};
    CaptureBridgeService bridge({SystemClock::instance(), notifications, inbox,
                                 [] { return HealthSnapshot{}; }, [] { return false; }, QString(),
                                 CaptureBridgeServer::Options{}, nullptr});
    bridge.startBridge(freeLoopbackPort(), QString::fromLatin1(token));
    if (!bridge.isRunning())
        return 1;
    std::printf("READY %d\n", int(bridge.listeningPort()));
    std::fflush(stdout);
    return app.exec();
}

// The process the burst goes to: its port and its id, and whether it started.
class ServedProcess {
public:
    virtual ~ServedProcess() = default;
    virtual bool isReady() const = 0;
    virtual quint16 port() const = 0;
    virtual QString processId() const = 0;
    // Once every answer is in: waits until the process has done what the burst gave it.
    virtual void waitUntilDone() {}
};

// The bridge alone, in a child process of this program.
class BridgeChild final : public ServedProcess {
public:
    // `hardDescriptorLimit`: what the child may never raise its descriptors beyond, as a session sets it.
    explicit BridgeChild(std::optional<rlim_t> hardDescriptorLimit = std::nullopt) {
        if (hardDescriptorLimit) {
            m_child.setChildProcessModifier([limit = *hardDescriptorLimit] {
                const rlimit session{limit, limit};
                ::setrlimit(RLIMIT_NOFILE, &session);
            });
        }
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
        // The bridge's own lines may come first.
        QList<QByteArray> ready;
        while (ready.value(0) != "READY") {
            if (!m_child.canReadLine() && !m_child.waitForReadyRead(30000))
                return;
            ready = m_child.readLine().trimmed().split(' ');
        }
        m_port = quint16(ready.value(1).toUInt());
    }
    ~BridgeChild() override {
        m_child.kill();
        m_child.waitForFinished();
    }
    bool isReady() const override { return m_port != 0; }
    quint16 port() const override { return m_port; }
    QString processId() const override { return QString::number(m_child.processId()); }

private:
    QProcess m_child;
    quint16 m_port = 0;
};

// A socket connected to `port` on the loopback address, whose sends and receives give up after `patience`;
// -1 when the connection fails.
int connectLoopback(quint16 port, std::chrono::seconds patience) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval limit{time_t(patience.count()), 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return descriptor;
    ::close(descriptor);
    return -1;
}

// What GET /health answers on `port`, as JSON; empty when nothing answers within `patience`.
QJsonObject health(quint16 port, std::chrono::seconds patience = std::chrono::seconds(5)) {
    const int descriptor = connectLoopback(port, patience);
    QByteArray reply;
    if (descriptor >= 0) {
        const QByteArray request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(descriptor, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[4096];
            for (ssize_t count; (count = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, count);
        }
        ::close(descriptor);
    }
    return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
}

// The application, offscreen, over an empty library of its own, its bridge on a port of its own; ended
// with this object.
class Application final : public ServedProcess {
public:
    Application() {
        const QString program =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
        if (!m_root.isValid() || !QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "captureburst_bench --app needs the app: build the target tarvel\n");
            return;
        }
        m_port = freeLoopbackPort();
        const QString libraryFolder = m_root.filePath(QStringLiteral("Burst Library"));
        {
            const AppPaths::ScopedOverride paths(m_root.filePath(QStringLiteral("maker")));
            LibraryStore store(LibraryStore::Folders::application(), SystemClock::instance());
            if (!store.createLibrary(QStringLiteral("Burst"), folderURL(libraryFolder), LibraryColor::blue))
                return;
        }
        {
            const AppPaths::ScopedOverride paths(m_root.path());
            UserDefaults defaults(AppPaths::userDefaultsFile());
            AppSettings settings(defaults);
            settings.webCaptureBridgePort.set(m_port);
            settings.webCaptureBridgeToken.set(QString::fromLatin1(token));
        }
        if (!registerCurrentLibrary(m_root.path(), libraryFolder))
            return;
        m_process.setProcessEnvironment(
            appEnvironment(m_root.path(), QStringLiteral("offscreen"), QString(), m_bus.address()));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        if (appWrapper.isEmpty())
            m_process.start(program, {});
        else
            m_process.start(appWrapper, {program});
        if (!m_process.waitForStarted())
            return;
        // Ready once its bridge says the library takes captures, and it has settled after its start.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120'000 && !health(m_port).value(QStringLiteral("captureReady")).toBool())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_ready = health(m_port).value(QStringLiteral("captureReady")).toBool();
        if (m_ready)
            waitUntilIdle();
    }
    ~Application() override { bench::endProcess(m_process, 30'000); }
    bool isReady() const override { return m_ready; }
    quint16 port() const override { return m_port; }
    QString processId() const override { return QString::number(m_process.processId()); }
    // The captures are imported one after another once answered.
    void waitUntilDone() override { waitUntilIdle(); }

private:
    // Until the app has used no more than 2% of a core in each of four half seconds in a row (or 5 minutes):
    // on a busy machine a process at work may get no core for half a second.
    void waitUntilIdle() const {
        QElapsedTimer waited;
        waited.start();
        qint64 before = cpuTicks(m_process.processId());
        int idleLooks = 0;
        while (waited.elapsed() < 300'000 && idleLooks < 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const qint64 now = cpuTicks(m_process.processId());
            if (now < 0)
                return;
            idleLooks = now - before <= 1 ? idleLooks + 1 : 0;
            before = now;
        }
    }

    QTemporaryDir m_root{QStringLiteral("/tmp/tarvel-captureburst-XXXXXX")};
    SessionServer m_bus = sessionBus();
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
};

struct ClientResult {
    int status = 0;              // 0: no answer
    double answeredAfterMs = -1; // after the last byte sent, or the refusal that stopped the sending
};

bool sendAll(int descriptor, const char *bytes, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(descriptor, bytes, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= sent;
    }
    return true;
}

// One client: the request in three parts (its own head, the content all clients share, its own tail). One
// that reads while it sends reads its answer on a thread of its own, so a refusal while it sends is read
// too; one that sends all first reads only once it has, and has no answer when the bridge cut it off.
ClientResult postCapture(quint16 port, ClientKind kind, const QByteArray &head, const QByteArray &content,
                         const QByteArray &tail) {
    using Clock = std::chrono::steady_clock;
    ClientResult result;
    const int descriptor = connectLoopback(port, std::chrono::seconds(120));
    if (descriptor < 0)
        return result;
    QByteArray reply;
    Clock::time_point answered;
    const auto readAnswer = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            if (reply.isEmpty())
                answered = Clock::now();
            reply.append(buffer, count);
        }
    };
    std::thread reader;
    if (kind == ClientKind::readsWhileSending)
        reader = std::thread(readAnswer);
    const bool sent = sendAll(descriptor, head.constData(), head.size()) &&
                      sendAll(descriptor, content.constData(), content.size()) &&
                      sendAll(descriptor, tail.constData(), tail.size());
    const Clock::time_point sendingEnded = Clock::now();
    ::shutdown(descriptor, SHUT_WR);
    if (kind == ClientKind::readsWhileSending)
        reader.join();
    else if (sent)
        readAnswer();
    ::close(descriptor);
    if (reply.startsWith("HTTP/1.1 ")) {
        result.status = reply.mid(9, 3).toInt();
        const Clock::time_point from = std::min(sendingEnded, answered);
        result.answeredAfterMs = std::chrono::duration<double, std::milli>(answered - from).count();
    }
    return result;
}

double mebibytes(qint64 kilobytes) {
    return double(kilobytes) / 1024.0;
}

// Base64 text of `megabytes` MB: for the bridge alone, of bytes that do not repeat nearby; for the app, of a
// screenshot PNG about that large once in Base64.
QByteArray captureContent(int megabytes, bool forTheApp) {
    const qsizetype bytes = qsizetype(megabytes) * 1024 * 1024 * 3 / 4;
    if (!forTheApp) {
        QByteArray raw(bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < raw.size(); ++i)
            raw[i] = char((i * 2654435761u) >> 13);
        return raw.toBase64();
    }
    // A retina screenshot's width, as tall as it takes: its PNG grows with its height.
    constexpr int width = 2880;
    int height = 1800;
    QByteArray png = screenshotPng(width, height);
    height = std::max(400, int(double(height) * double(bytes) / double(png.size())));
    png = screenshotPng(width, height);
    return png.toBase64();
}

// The resident memory of process `processId` once steady for three looks half a second apart (within 30 s).
qint64 settledResidentKilobytes(const QString &processId) {
    qint64 settled = statusKilobytes("VmRSS:", processId);
    int steadyLooks = 0;
    for (int look = 0; look < 60 && steadyLooks < 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 now = statusKilobytes("VmRSS:", processId);
        steadyLooks = std::abs(now - settled) <= settled / 100 ? steadyLooks + 1 : 0;
        settled = now;
    }
    return settled;
}

// One burst from `clients` clients of `kind`, into a fresh process; false when the process did not start.
bool runBurst(int clients, int megabytes, ClientKind kind, bool intoTheApp, const QByteArray &content) {
    std::unique_ptr<ServedProcess> served;
    if (intoTheApp)
        served = std::make_unique<Application>();
    else
        served = std::make_unique<BridgeChild>();
    if (!served->isReady()) {
        std::printf("the %s did not start\n", intoTheApp ? "app" : "bridge");
        return false;
    }
    const quint16 port = served->port();
    const QString processId = served->processId();
    const qint64 atStart = statusKilobytes("VmRSS:", processId);

    const double loadBefore = loadAverage();
    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            WebCapturePayload payload;
            payload.captureID =
                QStringLiteral("burst-%1-%2").arg(i).arg(QUuid::createUuid().toString(QUuid::Id128));
            payload.captureType = WebCaptureType::image;
            payload.mimeType = QStringLiteral("image/png");
            payload.blobBase64 = QStringLiteral("@");
            payload.capturedAt = QDateTime::currentDateTimeUtc();
            const QByteArray json = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
            const qsizetype at = json.indexOf("\"@\"") + 1;
            const QByteArray bodyHead = json.left(at);
            const QByteArray tail = json.mid(at + 1);
            const QByteArray head = "POST /capture HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    QByteArray::number(bodyHead.size() + content.size() + tail.size()) +
                                    "\r\n\r\n" + bodyHead;
            results[size_t(i)] = postCapture(port, kind, head, content, tail);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const qint64 peak = statusKilobytes("VmHWM:", processId);

    // Settled: done with what it was given, then steady.
    served->waitUntilDone();
    const qint64 settled = settledResidentKilobytes(processId);
    const double loadAfter = loadAverage();

    std::map<int, int> byStatus;
    double slowest = 0;
    for (const ClientResult &result : results) {
        ++byStatus[result.status];
        slowest = std::max(slowest, result.answeredAfterMs);
    }
    std::printf("\n%d captures of %d MB at once into the %s, from %s (load %.2f before, %.2f after)\n",
                clients, megabytes, intoTheApp ? "app" : "bridge alone", kindName(kind), loadBefore,
                loadAfter);
    std::printf("answers:");
    for (const auto &[status, count] : byStatus)
        std::printf("  %s %d", status ? QByteArray::number(status).constData() : "none", count);
    std::printf("\n");
    const bool allAnswered = std::all_of(results.begin(), results.end(), [](const ClientResult &result) {
        return result.status == 202 || result.status == 503 || result.status == 413;
    });
    const auto verdict = [](bool met) {
        return met ? "met" : "missed";
    };
    std::printf("every request answered 202, 503 or 413          %s\n", verdict(allAnswered));
    std::printf("slowest answer after its last byte  %8.0f ms   target < 5000 ms: %s\n", slowest,
                verdict(allAnswered && slowest < 5000));
    std::printf("resident memory before (VmRSS)      %8.0f MiB\n", mebibytes(atStart));
    std::printf("peak resident memory (VmHWM)        %8.0f MiB  target < 1024 MiB: %s\n", mebibytes(peak),
                verdict(peak >= 0 && mebibytes(peak) < 1024));
    if (intoTheApp) {
        std::printf(
            "settled resident memory (VmRSS)     %8.0f MiB  %+.0f MiB, target within 64 MiB of before: %s\n",
            mebibytes(settled), mebibytes(settled - atStart),
            verdict(settled >= 0 && mebibytes(settled - atStart) < 64));
    } else {
        std::printf("settled resident memory (VmRSS)     %8.0f MiB  target < 256 MiB: %s\n",
                    mebibytes(settled), verdict(settled >= 0 && mebibytes(settled) < 256));
    }
    std::fflush(stdout);
    if (holdSeconds > 0) {
        std::printf("process %s held for %d s\n", qPrintable(processId), holdSeconds);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
    }
    return true;
}


// Whether the other end has let the connection go (ended or reset it); drops what it sent.
bool letGo(int descriptor) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count == 0)
            return true;
        if (count < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN;
    }
}

enum class PeerKind { none, trickling, headerHeavy, headerHeavyReconnecting };

const char *peerKindName(PeerKind kind) {
    switch (kind) {
    case PeerKind::none:
        return "no peers";
    case PeerKind::trickling:
        return "2,400 peers trickling a header, a byte every 1.5 s, reconnecting when let go";
    case PeerKind::headerHeavy:
        return "2,000 peers each holding a 60 KiB header, gone once let go";
    case PeerKind::headerHeavyReconnecting:
        return "2,000 peers each holding a 60 KiB header, reconnecting at once when let go";
    }
    return "";
}

// Peers without the token, kept at it on a thread of their own until stopped.
class Peers final {
public:
    Peers(PeerKind kind, quint16 port)
        : m_kind(kind)
        , m_port(port) {
        m_thread = std::thread([this] { run(); });
    }
    ~Peers() { stop(); }
    void stop() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const Peer &peer : m_peers)
            ::close(peer.descriptor);
        m_peers.clear();
    }
    // Every peer has connected and sent its first bytes once.
    bool isUnderWay() const { return m_underWay; }

private:
    struct Peer {
        int descriptor = -1;
        qsizetype sent = 0;
        std::chrono::steady_clock::time_point nextByteAt;
        bool gone = false;    // let go, and not coming back
        bool started = false; // has sent bytes, on this connection or an earlier one
    };

    void run() {
        using Clock = std::chrono::steady_clock;
        const bool trickling = m_kind == PeerKind::trickling;
        const bool reconnecting = m_kind != PeerKind::headerHeavy;
        const int count = m_kind == PeerKind::none ? 0 : trickling ? 2400 : 2000;
        const QByteArray header = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Endless: " +
                                  QByteArray(trickling ? 4096 : 60 * 1024, 'a');
        const auto startedAt = Clock::now();
        for (int i = 0; i < count && !m_stopping; ++i) {
            // Trickling peers spread over the period between two bytes.
            m_peers.push_back({connectLoopbackWithoutWaiting(m_port), 0,
                               startedAt + std::chrono::milliseconds(i * 1500 / count)});
        }
        while (!m_stopping) {
            bool allStarted = true;
            for (Peer &peer : m_peers) {
                if (peer.gone)
                    continue;
                if (peer.descriptor < 0 || letGo(peer.descriptor)) {
                    if (peer.descriptor >= 0)
                        ::close(peer.descriptor);
                    peer = reconnecting ? Peer{connectLoopbackWithoutWaiting(m_port), 0, Clock::now(), false, peer.started}
                                        : Peer{-1, peer.sent, {}, true, true};
                    if (peer.gone)
                        continue;
                }
                if (!peer.started)
                    allStarted = false;
                if (peer.descriptor < 0 || peer.nextByteAt > Clock::now() || peer.sent >= header.size())
                    continue;
                const qsizetype bytes = trickling ? 1 : header.size() - peer.sent;
                const ssize_t sent = ::send(peer.descriptor, header.constData() + peer.sent, size_t(bytes),
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    peer.sent += sent;
                    peer.started = true;
                    if (trickling)
                        peer.nextByteAt = Clock::now() + std::chrono::milliseconds(1500);
                }
            }
            if (allStarted)
                m_underWay = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    PeerKind m_kind;
    quint16 m_port;
    std::vector<Peer> m_peers;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_underWay{false};
    std::thread m_thread;
};

struct TimedAnswer {
    double connectMs = 0;  // from the connect until the connection was made
    double answerMs = 0;   // from the connect until the reply's status line
    int status = 0;        // 0: none
};

// Sends `request` on a fresh connection and reads the reply's status line.
TimedAnswer timedRequest(quint16 port, const QByteArray &request) {
    const auto started = std::chrono::steady_clock::now();
    const int descriptor = connectLoopback(port, std::chrono::seconds(60));
    TimedAnswer answer;
    answer.connectMs = bench::millisecondsSince(started);
    if (descriptor >= 0) {
        if (sendAll(descriptor, request.constData(), request.size())) {
            QByteArray reply;
            char buffer[4096];
            for (ssize_t count; !reply.contains("\r\n") && (count = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, count);
            if (reply.startsWith("HTTP/1.1 "))
                answer.status = reply.mid(9, 3).toInt();
        }
        ::close(descriptor);
    }
    answer.answerMs = bench::millisecondsSince(started);
    return answer;
}

struct PeerRound {
    double slowestCaptureMs = 0;
    double slowestHealthMs = 0;
    double slowestConnectMs = 0; // of either, until its connection was made
    bool everyAnswerRight = true;
    int largestCaptureStatus = 0;
    double residentBeforeMiB = 0;
    double residentWithPeersMiB = 0;
    double residentSettledMiB = 0;
};

// One round among peers of `kind`, in a fresh child.
std::optional<PeerRound> runAmongPeers(PeerKind kind) {
    BridgeChild child;
    if (!child.isReady())
        return std::nullopt;
    const quint16 port = child.port();
    PeerRound round;
    round.residentBeforeMiB = mebibytes(statusKilobytes("VmRSS:", child.processId()));
    {
        Peers peers(kind, port);
        QElapsedTimer waited;
        waited.start();
        while (!peers.isUnderWay() && waited.elapsed() < 60'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A moment for them to settle in: trickling peers have each sent a few bytes.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const QByteArray health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < 40; ++i) {
            WebCapturePayload payload;
            payload.captureID = QStringLiteral("peers-%1-%2").arg(i).arg(QUuid::createUuid().toString(QUuid::Id128));
            payload.captureType = WebCaptureType::image;
            payload.mimeType = QStringLiteral("image/png");
            payload.blobBase64 = QStringLiteral("iVBORw0KGgo=");
            payload.capturedAt = QDateTime::currentDateTimeUtc();
            const QByteArray body = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
            const QByteArray capture = "POST /capture HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body;
            const TimedAnswer captured = timedRequest(port, capture);
            const TimedAnswer healthy = timedRequest(port, health);
            round.slowestCaptureMs = std::max(round.slowestCaptureMs, captured.answerMs);
            round.slowestHealthMs = std::max(round.slowestHealthMs, healthy.answerMs);
            round.slowestConnectMs = std::max({round.slowestConnectMs, captured.connectMs, healthy.connectMs});
            // A capture the inbox cannot take yet is told to try again; any other answer is wrong.
            round.everyAnswerRight = round.everyAnswerRight &&
                                     (captured.status == 202 || captured.status == 503) && healthy.status == 200;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const QByteArray largest = "POST /capture HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                   "\r\nExpect: 100-continue\r\nContent-Length: 250000000\r\n\r\n";
        round.largestCaptureStatus = timedRequest(port, largest).status;
        round.residentWithPeersMiB = mebibytes(statusKilobytes("VmRSS:", child.processId()));
    }
    round.residentSettledMiB = mebibytes(settledResidentKilobytes(child.processId()));
    return round;
}

int runAllAmongPeers(int rounds, const std::vector<PeerKind> &kinds) {
    for (const PeerKind kind : kinds) {
        std::vector<double> capture, health, connect, before, with, settled;
        std::map<int, int> largestStatuses;
        bool everyAnswerRight = true;
        const double loadBefore = loadAverage();
        for (int i = 0; i < rounds; ++i) {
            const std::optional<PeerRound> round = runAmongPeers(kind);
            if (!round) {
                std::printf("the bridge did not start\n");
                return 1;
            }
            capture.push_back(round->slowestCaptureMs);
            health.push_back(round->slowestHealthMs);
            connect.push_back(round->slowestConnectMs);
            before.push_back(round->residentBeforeMiB);
            with.push_back(round->residentWithPeersMiB);
            settled.push_back(round->residentSettledMiB);
            ++largestStatuses[round->largestCaptureStatus];
            everyAnswerRight = everyAnswerRight && round->everyAnswerRight;
        }
        std::printf("\namong %s, medians of %d rounds in fresh children (load %.2f before, %.2f after)\n",
                    peerKindName(kind), rounds, loadBefore, loadAverage());
        std::printf("slowest authorised capture answer   %8.0f ms   target < 1000 ms: %s\n", median(capture),
                    median(capture) < 1000 && everyAnswerRight ? "met" : "missed");
        std::printf("slowest health answer               %8.0f ms   target < 1000 ms: %s\n", median(health),
                    median(health) < 1000 && everyAnswerRight ? "met" : "missed");
        std::printf("slowest connect of either           %8.0f ms\n", median(connect));
        std::printf("a capture of 250 MB is answered:");
        for (const auto &[status, count] : largestStatuses)
            std::printf("  %s %d", status == 100 ? "100 Continue" : QByteArray::number(status).constData(), count);
        std::printf("\nresident memory before, with them, settled after: %.0f, %.0f, %.0f MiB\n", median(before),
                    median(with), median(settled));
        std::fflush(stdout);
    }
    return 0;
}

// The first health answer after `peers` connections that say nothing, from a fresh bridge in a child whose
// hard descriptor limit is a desktop session's 1,024, in `rounds` fresh children each.
int runAmongSilentPeers(int rounds) {
    constexpr rlim_t sessionHardLimit = 1024;
    for (const int peers : {0, 400, 1000}) {
        const double loadBefore = loadAverage();
        std::vector<double> firstHealth;
        bool everyAnswer = true;
        for (int round = 0; round < rounds; ++round) {
            BridgeChild child(sessionHardLimit);
            if (!child.isReady())
                return 1;
            std::vector<int> silent;
            for (int i = 0; i < peers; ++i)
                silent.push_back(connectLoopback(child.port(), std::chrono::seconds(60)));
            QElapsedTimer asked;
            asked.start();
            everyAnswer = everyAnswer && !health(child.port(), std::chrono::seconds(60)).isEmpty();
            firstHealth.push_back(double(asked.nsecsElapsed()) / 1e6);
            for (const int each : silent) {
                if (each >= 0)
                    ::close(each);
            }
        }
        std::printf(
            "first health answer among %4d silent peers, hard limit %d: median %7.1f ms, slowest %7.1f ms "
            "(%d rounds, load %.2f before, %.2f after)   target < 100 ms: %s\n",
            peers, int(sessionHardLimit), median(firstHealth),
            *std::max_element(firstHealth.cbegin(), firstHealth.cend()), rounds, loadBefore, loadAverage(),
            everyAnswer && median(firstHealth) < 100 ? "met" : "missed");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--serve")
            return serve(argc, argv);
    }
    // The app's screenshots are drawn with text, which takes a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int clients =
        argumentAfter(arguments, QStringLiteral("--clients")).value_or(QStringLiteral("100")).toInt();
    const int megabytes =
        argumentAfter(arguments, QStringLiteral("--megabytes")).value_or(QStringLiteral("16")).toInt();
    const bool intoTheApp = arguments.contains(QStringLiteral("--app"));
    holdSeconds = argumentAfter(arguments, QStringLiteral("--hold")).value_or(QStringLiteral("0")).toInt();
    appWrapper = argumentAfter(arguments, QStringLiteral("--app-under")).value_or(QString());
    // The clients and the served process each hold a descriptor per connection.
    raiseOpenDescriptorLimit(applicationDescriptorLimit);
    if (arguments.contains(QStringLiteral("--silent")))
        return runAmongSilentPeers(
            argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("5")).toInt());
    if (arguments.contains(QStringLiteral("--peers"))) {
        const QString only = argumentAfter(arguments, QStringLiteral("--peer-kind")).value_or(QString());
        const std::vector<std::pair<QString, PeerKind>> named{{QStringLiteral("none"), PeerKind::none},
                                                              {QStringLiteral("trickling"), PeerKind::trickling},
                                                              {QStringLiteral("header-heavy"), PeerKind::headerHeavy},
                                                              {QStringLiteral("header-heavy-reconnecting"),
                                                               PeerKind::headerHeavyReconnecting}};
        std::vector<PeerKind> peerKinds;
        for (const auto &[name, each] : named) {
            if (only.isEmpty() || only == name)
                peerKinds.push_back(each);
        }
        return runAllAmongPeers(
            argumentAfter(arguments, QStringLiteral("--rounds")).value_or(QStringLiteral("3")).toInt(), peerKinds);
    }
    const QString kind = argumentAfter(arguments, QStringLiteral("--kind")).value_or(QString());
    std::vector<ClientKind> kinds;
    if (kind.isEmpty() || kind == QLatin1String("reading"))
        kinds.push_back(ClientKind::readsWhileSending);
    if (kind.isEmpty() || kind == QLatin1String("writing-first"))
        kinds.push_back(ClientKind::sendsAllFirst);
    const QByteArray content = captureContent(megabytes, intoTheApp);
    for (const ClientKind each : kinds) {
        if (!runBurst(clients, megabytes, each, intoTheApp, content))
            return 1;
    }
    return 0;
}
