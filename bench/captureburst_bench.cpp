// A burst of large captures: 100 captures of 16 MB each posted to the capture bridge at once, as a browser
// extension sending a full-page capture from many tabs would. The bridge and the inbox run in a fresh child
// process of this program (`--serve`), wired as the application wires them, their import target a stand-in
// that decodes each capture's content and drops it; this process is the 100 clients, each on its own
// connection over loopback, so the child's memory holds only what the bridge and the inbox keep.
//
// Figures, with the load average before and after:
// - the answers by status, and the slowest answer after its request's last byte was sent (a client refused
//   while it still sends counts from its refusal);
// - the child's peak resident memory (VmHWM) over the burst, and its resident memory (VmRSS) once settled:
//   every answer in and the memory steady for three looks half a second apart.
// Targets: every request answered 202, 503 or 413, the slowest within 5 s of its last byte; peak under
// 1 GiB (what the bridge may hold in bodies and the inbox in content waiting, with the decoding of one);
// settled under 256 MiB.
//
// `--clients N` and `--megabytes M` change the burst (100 and 16 unless given).

#include "benchsupport.h"

#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "services/capturebridgeservice.h"
#include "services/captureimporttarget.h"
#include "services/captureinboxservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace tarvel;
using namespace tarvel::bench;

namespace {

const QByteArray token = "burst-token";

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

// One client: the request in three parts (its own head, the content all clients share, its own tail), its
// answer read on a thread of its own so a refusal while it sends is read too.
ClientResult postCapture(quint16 port, const QByteArray &head, const QByteArray &content,
                         const QByteArray &tail) {
    using Clock = std::chrono::steady_clock;
    ClientResult result;
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval patience{120, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return result;
    }
    Clock::time_point sendingEnded;
    QByteArray reply;
    Clock::time_point answered;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            if (reply.isEmpty())
                answered = Clock::now();
            reply.append(buffer, count);
        }
    });
    sendAll(descriptor, head.constData(), head.size()) &&
        sendAll(descriptor, content.constData(), content.size()) &&
        sendAll(descriptor, tail.constData(), tail.size());
    sendingEnded = Clock::now();
    ::shutdown(descriptor, SHUT_WR);
    reader.join();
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

int runBurst(int clients, int megabytes) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    // The bridge's own lines may come first.
    QList<QByteArray> ready;
    while (ready.value(0) != "READY") {
        if (!child.canReadLine() && !child.waitForReadyRead(30000)) {
            std::printf("the bridge did not start\n");
            child.kill();
            child.waitForFinished();
            return 1;
        }
        ready = child.readLine().trimmed().split(' ');
    }
    const quint16 port = quint16(ready.value(1).toUInt());
    const QString childId = QString::number(child.processId());

    // The content is Base64 text of `megabytes` MB of bytes that do not repeat nearby.
    QByteArray raw(qsizetype(megabytes) * 1024 * 1024 * 3 / 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < raw.size(); ++i)
        raw[i] = char((i * 2654435761u) >> 13);
    const QByteArray content = raw.toBase64();
    raw = QByteArray();

    const double loadBefore = loadAverage();
    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            WebCapturePayload payload;
            payload.captureID =
                QStringLiteral("burst-%1-%2").arg(i).arg(QUuid::createUuid().toString(QUuid::Id128));
            payload.captureType = WebCaptureType::image;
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
            results[size_t(i)] = postCapture(port, head, content, tail);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const qint64 peak = statusKilobytes("VmHWM:", childId);

    // Settled: steady for three looks half a second apart, within 30 s.
    qint64 settled = statusKilobytes("VmRSS:", childId);
    int steadyLooks = 0;
    for (int look = 0; look < 60 && steadyLooks < 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 now = statusKilobytes("VmRSS:", childId);
        steadyLooks = std::abs(now - settled) <= settled / 100 ? steadyLooks + 1 : 0;
        settled = now;
    }
    const double loadAfter = loadAverage();
    child.kill();
    child.waitForFinished();

    std::map<int, int> byStatus;
    double slowest = 0;
    for (const ClientResult &result : results) {
        ++byStatus[result.status];
        slowest = std::max(slowest, result.answeredAfterMs);
    }
    std::printf("%d captures of %d MB at once (load %.2f before, %.2f after)\n", clients, megabytes,
                loadBefore, loadAfter);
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
    std::printf("peak resident memory (VmHWM)        %8.0f MiB  target < 1024 MiB: %s\n", mebibytes(peak),
                verdict(peak >= 0 && mebibytes(peak) < 1024));
    std::printf("settled resident memory (VmRSS)     %8.0f MiB  target < 256 MiB: %s\n", mebibytes(settled),
                verdict(settled >= 0 && mebibytes(settled) < 256));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--serve")
            return serve(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int clients =
        argumentAfter(arguments, QStringLiteral("--clients")).value_or(QStringLiteral("100")).toInt();
    const int megabytes =
        argumentAfter(arguments, QStringLiteral("--megabytes")).value_or(QStringLiteral("16")).toInt();
    return runBurst(clients, megabytes);
}
