// A stand-in for llama-server in the inference tests: it answers "/health", "/v1/chat/completions" and
// "/v1/embeddings" on the address given by --host and --port as llama-server does, and misbehaves on request.
//
// It is told what to do through the environment it inherits from the test:
//   FAKE_LLAMA_RECORD     a file to which each launch appends its arguments, one line, tab-separated
//                         ("ARGS\t..."), each request its path and body ("POST /v1/embeddings\t<body>"), and
//                         "SETTLED\t<pid>" once the server listens and its slow start is over: from then
//                         on it answers as it will, and a test may move its clock on
//   FAKE_LLAMA_BEHAVIOUR  comma-separated: "slow-start=<ms>" (503 on /health until then), "health-503",
//                         "answer-delay=<ms>" (each answer that long after its request),
//                         "chat-500-image" (500 "failed to process image"), "chat-status=<n>",
//                         "chat-not-json", "hang" (accept requests, never answer), "hang-requests" (answer
//                         "/health" only), "crash-on-request" (die by SIGKILL), "ignore-sigterm",
//                         "embedding-503", "exit-at-start=<status>" (say why on stderr and end at once)
//   FAKE_LLAMA_EMBEDDING  the vector /v1/embeddings answers, as "0.6,0.8" (default "1,0,0")
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

QStringList behaviour() {
    return qEnvironmentVariable("FAKE_LLAMA_BEHAVIOUR").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool has(const QString &flag) {
    return behaviour().contains(flag);
}

int valueOf(const QString &name, int fallback) {
    for (const QString &entry : behaviour()) {
        if (entry.startsWith(name + QLatin1Char('=')))
            return entry.mid(name.size() + 1).toInt();
    }
    return fallback;
}

void record(const QByteArray &line) {
    const QString path = qEnvironmentVariable("FAKE_LLAMA_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QByteArray response(int status, const QByteArray &body) {
    const QByteArray reason = status == 200 ? "OK" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\n" + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray chatAnswer() {
    const QJsonObject analysis{{"platform", "Web"},
                               {"surface", "Website UI"},
                               {"screen_type", "Dashboard"},
                               {"content_subtype", QJsonValue::Null},
                               {"color_scheme", "Dark"},
                               {"nav_pattern", "Sidebar"},
                               {"components_core", QJsonArray{"Chart", "Table"}},
                               {"components_free", QJsonArray{"KPI tiles"}},
                               {"caption", "Analytics dashboard with charts"},
                               {"confidence", "high"}};
    const QByteArray content = "```json\n" + QJsonDocument(analysis).toJson(QJsonDocument::Compact) + "\n```";
    const QJsonObject message{{"role", "assistant"}, {"content", QString::fromUtf8(content)}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}).toJson();
}

QByteArray embeddingAnswer() {
    QJsonArray values;
    const QString text = qEnvironmentVariable("FAKE_LLAMA_EMBEDDING", QStringLiteral("1,0,0"));
    for (const QString &value : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(value.toDouble());
    return QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", values}}}}}).toJson();
}

class FakeServer : public QObject {
public:
    explicit FakeServer(QElapsedTimer &sinceStart)
        : m_sinceStart(sinceStart) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen(const QString &host, int port) { return m_server.listen(QHostAddress(host), quint16(port)); }

private:
    void serve(QTcpSocket *socket) {
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray header = buffer->left(headerEnd);
            qsizetype length = 0;
            for (const QByteArray &line : header.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < headerEnd + 4 + length)
                return;
            const QList<QByteArray> requestLine = header.left(header.indexOf('\r')).split(' ');
            const QByteArray body = buffer->mid(headerEnd + 4, length);
            answer(socket, requestLine.value(0), requestLine.value(1), body);
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                const QByteArray &body) {
        record(method + ' ' + path + '\t' + body);
        if (has(QStringLiteral("hang")) || (has(QStringLiteral("hang-requests")) && path != "/health"))
            return;
        if (has(QStringLiteral("crash-on-request")) && path != "/health")
            ::raise(SIGKILL);
        const QByteArray answer = answerFor(path);
        QTimer::singleShot(valueOf(QStringLiteral("answer-delay"), 0), socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QByteArray answerFor(const QByteArray &path) const {
        if (path == "/health") {
            const bool loading = m_sinceStart.elapsed() < valueOf(QStringLiteral("slow-start"), 0);
            if (loading || has(QStringLiteral("health-503")))
                return response(503, R"({"error":{"code":503,"message":"Loading model"}})");
            return response(200, R"({"status":"ok"})");
        }
        if (path == "/v1/chat/completions") {
            if (has(QStringLiteral("chat-500-image")))
                return response(500, R"({"error":{"code":500,"message":"failed to process image"}})");
            if (const int status = valueOf(QStringLiteral("chat-status"), 0))
                return response(status, R"({"error":{"message":"refused"}})");
            if (has(QStringLiteral("chat-not-json")))
                return response(200, "this is not json");
            return response(200, chatAnswer());
        }
        if (path == "/v1/embeddings") {
            if (has(QStringLiteral("embedding-503")))
                return response(503, R"({"error":{"message":"busy"}})");
            return response(200, embeddingAnswer());
        }
        return response(404, R"({"error":{"message":"File Not Found"}})");
    }

    QTcpServer m_server;
    QElapsedTimer &m_sinceStart;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QStringList arguments = application.arguments().mid(1);
    record("ARGS\t" + arguments.join(QLatin1Char('\t')).toUtf8());
    if (has(QStringLiteral("ignore-sigterm")))
        std::signal(SIGTERM, SIG_IGN);
    if (const int status = valueOf(QStringLiteral("exit-at-start"), 0)) {
        std::fprintf(stderr, "fake llama-server: failed to load model\n");
        return status;
    }

    const QString host =
        arguments.value(arguments.indexOf(QStringLiteral("--host")) + 1, QStringLiteral("127.0.0.1"));
    const int port = arguments.value(arguments.indexOf(QStringLiteral("--port")) + 1).toInt();
    FakeServer server(sinceStart);
    if (!server.listen(host, port)) {
        std::fprintf(stderr, "fake llama-server: cannot listen on port %d\n", port);
        return 1;
    }
    std::fprintf(stderr, "main: server is listening on http://%s:%d\n", qPrintable(host), port);
    std::fflush(stderr);
    const qint64 loading =
        std::max<qint64>(valueOf(QStringLiteral("slow-start"), 0) - sinceStart.elapsed(), 0);
    QTimer::singleShot(loading, &application,
                       [] { record("SETTLED\t" + QByteArray::number(QCoreApplication::applicationPid())); });
    return application.exec();
}
