// A stand-in for llama-server in the inference tests. It answers "/health", "/tokenize",
// "/v1/chat/completions" and "/v1/embeddings" on the address given by --host and --port with the status
// codes and "error.message" texts the real server gives (see the llama-server kit's table), and misbehaves
// on request.
//
// As the real server:
//   - while its model loads (slow-start) every request gets 503 "Loading model"; "/health" then answers
//     200 at once, also while other requests are being worked on;
//   - a chat request whose image is not a JPEG, PNG, GIF or BMP gets 400 "Failed to load image or audio
//     file", and one longer than --ctx-size gets 400 with the context in its message;
//   - an embedding input longer than the physical batch (--ubatch-size, 512 unless raised, and never more
//     than --batch-size, 2048 unless given) gets 500 with the batch message; one longer than --ctx-size
//     400 "larger than the max context size";
//   - SIGTERM ends it (exit status 0) once no request is being worked on: a request in flight is finished
//     first, as the real server finishes its generation.
// Its tokenizer takes each run of ASCII non-space characters as one token and each byte of a character
// beyond ASCII as one (the most the real one makes of it: every token stands for a byte at least), and adds
// 2 for the input's start and end markers where the real one adds its special tokens (an embedding input,
// "add_special" of "/tokenize"). An image counts as 256 tokens of a chat prompt.
//
// It is told what to do through the environment it inherits from the test:
//   FAKE_LLAMA_RECORD     a file to which each launch appends its arguments, one line, tab-separated
//                         ("ARGS\t..."), each request its path and body ("POST /v1/embeddings\t<body>"), and
//                         "SETTLED\t<pid>" once the server listens and its slow start is over: from then
//                         on it answers as it will, and a test may move its clock on
//   FAKE_LLAMA_BEHAVIOUR  comma-separated: "slow-start=<ms>" (503 "Loading model" until then),
//                         "health-503" (loading for ever), "answer-delay=<ms>" (each answer but "/health"
//                         that long after its request), "chat-500-image" (500 "failed to process image"),
//                         "chat-unparseable" (500: the model's output did not fit the expected format),
//                         "chat-status=<n>", "chat-not-json", "hang" (accept requests, never answer),
//                         "hang-requests" (answer "/health" only), "crash-on-request" (die by SIGKILL),
//                         "ignore-sigterm" (whatever runs), "embedding-503", "dimension=<n>" (the length of
//                         every vector, 768 unless given), "exit-at-start=<status>" (say why on stderr and
//                         end at once)
//   FAKE_LLAMA_EMBEDDING  the first values of the vector /v1/embeddings answers, as "0.6,0.8", the rest
//                         zeros (default "1,0,0")
#include <QCoreApplication>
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

constexpr int imageTokens = 256;
constexpr int specialTokens = 2;

volatile std::sig_atomic_t terminationAsked = 0;

extern "C" void askTermination(int) {
    terminationAsked = 1;
}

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

// The numbers of the command line that shape what the server accepts.
struct Limits {
    int contextSize = 4096;
    int physicalBatch = 512;

    static Limits of(const QStringList &arguments) {
        const auto number = [&arguments](const char *option, int fallback) {
            const qsizetype at = arguments.indexOf(QLatin1String(option));
            return at < 0 ? fallback : arguments.value(at + 1).toInt();
        };
        return Limits{number("--ctx-size", 4096),
                      std::min(number("--ubatch-size", 512), number("--batch-size", 2048))};
    }
};

// As many tokens as the real tokenizers make at most: a run of ASCII non-space characters is one token, a
// word of the vocabulary; a character outside ASCII is one token for each byte of its UTF-8 form, as the
// embedding model's tokenizer falls back to bytes for a character its vocabulary lacks.
int tokenCount(const QString &text) {
    int count = 0;
    bool inWord = false;
    for (const char byte : text.toUtf8()) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80) {
            ++count;
            inWord = false;
        } else if (QChar::isSpace(value)) {
            inWord = false;
        } else if (!inWord) {
            ++count;
            inWord = true;
        }
    }
    return count;
}

QByteArray response(int status, const QByteArray &body) {
    const QByteArray reason = status == 200 ? "OK" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\n" + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray errorResponse(int status, const QString &message, const QString &type,
                         const QJsonObject &extra = {}) {
    QJsonObject error = extra;
    error.insert(QStringLiteral("code"), status);
    error.insert(QStringLiteral("message"), message);
    error.insert(QStringLiteral("type"), type);
    return response(status, QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact));
}

// The formats the real server's image loader reads, by their first bytes.
bool isReadableImage(const QByteArray &bytes) {
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG") || bytes.startsWith("GIF8") ||
           bytes.startsWith("BM");
}

// The text and image parts of a chat request.
struct ChatPrompt {
    int tokens = 0;
    bool hasUnreadableImage = false;

    static ChatPrompt of(const QJsonObject &request) {
        ChatPrompt prompt;
        for (const QJsonValue &message : request.value(QStringLiteral("messages")).toArray()) {
            const QJsonValue content = message.toObject().value(QStringLiteral("content"));
            if (content.isString())
                prompt.tokens += tokenCount(content.toString());
            for (const QJsonValue &part : content.toArray()) {
                const QJsonObject object = part.toObject();
                if (object.value(QStringLiteral("type")) == QLatin1String("text")) {
                    prompt.tokens += tokenCount(object.value(QStringLiteral("text")).toString());
                    continue;
                }
                const QString url = object.value(QStringLiteral("image_url")).toObject().value("url").toString();
                const QByteArray image = QByteArray::fromBase64(url.section(QStringLiteral(";base64,"), 1).toLatin1());
                prompt.tokens += imageTokens;
                prompt.hasUnreadableImage = prompt.hasUnreadableImage || !isReadableImage(image);
            }
        }
        return prompt;
    }
};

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
    QString text = qEnvironmentVariable("FAKE_LLAMA_EMBEDDING");
    if (text.isEmpty())
        text = QStringLiteral("1,0,0");
    for (const QString &value : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(value.toDouble());
    const int dimension = valueOf(QStringLiteral("dimension"), 768);
    while (values.size() > dimension)
        values.removeLast();
    while (values.size() < dimension)
        values.append(0.0);
    return QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", values}}}}}).toJson();
}

class FakeServer : public QObject {
public:
    FakeServer(QElapsedTimer &sinceStart, Limits limits)
        : m_sinceStart(sinceStart)
        , m_limits(limits) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen(const QString &host, int port) { return m_server.listen(QHostAddress(host), quint16(port)); }
    // Requests taken and not yet answered, nor given up by their client.
    int requestsInFlight() const { return m_inFlight; }

private:
    void serve(QTcpSocket *socket) {
        auto *buffer = new QByteArray;
        auto *working = new bool(false);
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer, working] {
            if (*working)
                --m_inFlight;
            delete buffer;
            delete working;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, working] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0 || *working)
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
            *working = true;
            ++m_inFlight;
            answer(socket, requestLine.value(0), requestLine.value(1), body);
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path, const QByteArray &body) {
        record(method + ' ' + path + '\t' + body);
        if (has(QStringLiteral("hang")) || (has(QStringLiteral("hang-requests")) && path != "/health"))
            return;
        if (has(QStringLiteral("crash-on-request")) && path != "/health")
            ::raise(SIGKILL);
        const QByteArray answer = answerFor(path, QJsonDocument::fromJson(body).object());
        const int delay = path == "/health" ? 0 : valueOf(QStringLiteral("answer-delay"), 0);
        QTimer::singleShot(delay, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QByteArray answerFor(const QByteArray &path, const QJsonObject &request) const {
        const bool loading = m_sinceStart.elapsed() < valueOf(QStringLiteral("slow-start"), 0);
        if (loading || has(QStringLiteral("health-503")))
            return errorResponse(503, QStringLiteral("Loading model"), QStringLiteral("unavailable_error"));
        if (path == "/health")
            return response(200, R"({"status":"ok"})");
        if (path == "/tokenize")
            return tokenized(request);
        if (path == "/v1/chat/completions")
            return chatAnswerFor(request);
        if (path == "/v1/embeddings")
            return embeddingAnswerFor(request);
        return errorResponse(404, QStringLiteral("File Not Found"), QStringLiteral("not_found_error"));
    }

    QByteArray tokenized(const QJsonObject &request) const {
        int count = tokenCount(request.value(QStringLiteral("content")).toString());
        if (request.value(QStringLiteral("add_special")).toBool())
            count += specialTokens;
        QJsonArray tokens;
        for (int token = 0; token < count; ++token)
            tokens.append(1000 + token);
        return response(200, QJsonDocument(QJsonObject{{"tokens", tokens}}).toJson(QJsonDocument::Compact));
    }

    QByteArray chatAnswerFor(const QJsonObject &request) const {
        const ChatPrompt prompt = ChatPrompt::of(request);
        if (prompt.hasUnreadableImage)
            return errorResponse(400, QStringLiteral("Failed to load image or audio file"),
                                 QStringLiteral("invalid_request_error"));
        if (prompt.tokens > m_limits.contextSize)
            return beyondContext(QStringLiteral("request (%1 tokens) exceeds the available context size (%2 tokens), "
                                                "try increasing it"),
                                 prompt.tokens);
        if (has(QStringLiteral("chat-500-image")))
            return response(500, R"({"error":{"code":500,"message":"failed to process image"}})");
        if (has(QStringLiteral("chat-unparseable")))
            return errorResponse(500,
                                 QStringLiteral("The model produced output that does not match the expected "
                                                "peg-native format"),
                                 QStringLiteral("server_error"));
        if (const int status = valueOf(QStringLiteral("chat-status"), 0))
            return errorResponse(status, QStringLiteral("refused"), QStringLiteral("server_error"));
        if (has(QStringLiteral("chat-not-json")))
            return response(200, "this is not json");
        return response(200, chatAnswer());
    }

    QByteArray embeddingAnswerFor(const QJsonObject &request) const {
        if (has(QStringLiteral("embedding-503")))
            return errorResponse(503, QStringLiteral("busy"), QStringLiteral("unavailable_error"));
        const int tokens = tokenCount(request.value(QStringLiteral("input")).toString()) + specialTokens;
        if (tokens > m_limits.physicalBatch)
            return errorResponse(500,
                                 QStringLiteral("input (%1 tokens) is too large to process. increase the "
                                                "physical batch size (current batch size: %2)")
                                     .arg(tokens)
                                     .arg(m_limits.physicalBatch),
                                 QStringLiteral("server_error"));
        if (tokens > m_limits.contextSize)
            return beyondContext(
                QStringLiteral("input (%1 tokens) is larger than the max context size (%2 tokens). skipping"), tokens);
        return response(200, embeddingAnswer());
    }

    // The 400 for an input of `tokens` beyond the context; `message` takes the tokens and the context.
    QByteArray beyondContext(const QString &message, int tokens) const {
        return errorResponse(400, message.arg(tokens).arg(m_limits.contextSize),
                             QStringLiteral("exceed_context_size_error"),
                             {{"n_prompt_tokens", tokens}, {"n_ctx", m_limits.contextSize}});
    }

    QTcpServer m_server;
    QElapsedTimer &m_sinceStart;
    const Limits m_limits;
    int m_inFlight = 0;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QStringList arguments = application.arguments().mid(1);
    record("ARGS\t" + arguments.join(QLatin1Char('\t')).toUtf8());
    std::signal(SIGTERM, has(QStringLiteral("ignore-sigterm")) ? SIG_IGN : askTermination);
    if (const int status = valueOf(QStringLiteral("exit-at-start"), 0)) {
        std::fprintf(stderr, "fake llama-server: failed to load model\n");
        return status;
    }

    const QString host =
        arguments.value(arguments.indexOf(QStringLiteral("--host")) + 1, QStringLiteral("127.0.0.1"));
    const int port = arguments.value(arguments.indexOf(QStringLiteral("--port")) + 1).toInt();
    FakeServer server(sinceStart, Limits::of(arguments));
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
    // The signal handler only raises a flag; the event loop looks at it.
    QTimer termination;
    QObject::connect(&termination, &QTimer::timeout, &application, [&server] {
        if (terminationAsked && server.requestsInFlight() == 0) {
            std::fprintf(stderr, "srv operator(): cleaning up before exit...\n");
            QCoreApplication::exit(0);
        }
    });
    termination.start(10);
    return application.exec();
}
