/*
 * Runs the inference services against a fake llama-server process under a manual clock.
 * Environment variables tell the server how to behave, and a record file tells the tests how it
 * was launched and what it was asked. runUntil repeats turn, which handles events and then moves
 * the clock, but only while no real work is in flight, so timeouts in test time do not run out on
 * a process that is merely slow. The process checks read /proc and so need Linux.
 */
#include "services/inferencetestenvironment.h"

#include "library/visionqueue.h"
#include "platform/consolecapture.h"
#include "services/loopbackhttp.h"
#include "support/qtprinters.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvel::test {

// The kernel lists a child under the thread that started it, so the lists of all threads are
// joined.
QList<QByteArray> childProcesses() {
    QList<QByteArray> children;
    const QStringList threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        if (list.open(QIODevice::ReadOnly))
            children += list.readAll().simplified().split(' ');
    }
    // Splitting an empty list yields one empty entry, which is no process.
    children.removeAll(QByteArray());
    return children;
}

namespace {

// The program a process runs; empty once it has ended, reaped or not.
QString programOf(const QByteArray &pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(pid))).canonicalFilePath();
}

// Whether every thread of process `pid` (or "self") but `except` sleeps, waiting for something to do: a
// runnable thread, one waiting on the disk, or an ended process is work under way.
bool threadsSleep(const QByteArray &pid, const QByteArray &except) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(pid));
    // A process that is gone has no task folder, so the loop does not run and it counts as asleep.
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (thread.toLatin1() == except)
            continue;
        QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        // "tid (name) state ...": the name may hold spaces and parentheses; the state follows the last ')'.
        const QByteArray fields = stat.readAll();
        // For "12 (a) b) S 1" the last ')' is the one after "b", and the state stands two
        // characters on. Only S passes; an empty read, from a thread that ended meanwhile, counts
        // as work.
        const qsizetype nameEnd = fields.lastIndexOf(')');
        if (nameEnd < 0 || fields.mid(nameEnd + 2, 1) != "S")
            return false;
    }
    return true;
}

} // namespace

// A killed child that has not been reaped counts as not running, since its program can no longer
// be resolved.
bool processRuns(qint64 pid) {
    return !programOf(QByteArray::number(pid)).isEmpty();
}

qint64 pidOf(const QString &stateSummary) {
    // "pid=42, port=8080" gives 42; a summary without "pid=" gives 0.
    return stateSummary.section(QStringLiteral("pid="), 1).section(QLatin1Char(','), 0, 0).toLongLong();
}

int freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so nothing holds the port until a
    // server binds it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

StrangerOnPort::StrangerOnPort(int port) {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->close();
        }
    });
    m_server.listen(QHostAddress::LocalHost, quint16(port));
}

void expectAnalysisStoppedByQuit(const ConsoleCapture &console, const VisionQueue &queue,
                                 const QString &assetName) {
    EXPECT_TRUE(console.contains(QStringLiteral("🛑 Vision: Analysis of ") + assetName +
                                 QStringLiteral(" stopped: the vision server was shut down")));
    // Comparing with an empty list, not testing for emptiness, makes a failure print the offending
    // lines.
    EXPECT_EQ(console.lines().filter(QStringLiteral("Request timed out")), QStringList());
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Vision: Failed to analyze")), QStringList());
    EXPECT_TRUE(queue.visionRetryAttempts().get().isEmpty()) << "nothing is retried after a quit";
}

// Exchanges and children left by earlier tests are noted here, so that they do not hold this
// test's clock still. m_defaults uses m_dir, which must therefore be declared before it.
InferenceTestEnvironment::InferenceTestEnvironment()
    : m_defaults(std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.conf"))))
    , m_visionPort(freeLoopbackPort())
    , m_embeddingPort(freeLoopbackPort())
    , m_abandonedExchanges(LoopbackHttp::exchangesInFlight())
    , m_earlierChildren(childProcesses()) {
    // These variables belong to the whole process, so only one environment may be alive at a time;
    // the destructor unsets them.
    qputenv("FAKE_LLAMA_RECORD", path(QStringLiteral("fake-record.txt")).toUtf8());
    setBehaviour({});
    setEmbedding({});
}

InferenceTestEnvironment::~InferenceTestEnvironment() {
    qunsetenv("FAKE_LLAMA_RECORD");
    qunsetenv("FAKE_LLAMA_BEHAVIOUR");
    qunsetenv("FAKE_LLAMA_EMBEDDING");
}

QString InferenceTestEnvironment::fakeServer() const {
    // The variable names the folder that holds the server, not the program; without it the test
    // program's own folder is used.
    return qEnvironmentVariable("TARVEL_FAKE_LLAMA_SERVER", QCoreApplication::applicationDirPath()) +
           QStringLiteral("/llama-server");
}

InferenceEnvironment InferenceTestEnvironment::environment() const {
    InferenceEnvironment environment;
    // The result points at this object's clock and defaults, so services built from it must not
    // outlive it. The cast is needed because this method is const while the services may change
    // the clock.
    environment.clock = const_cast<ManualClock *>(&m_clock);
    environment.defaults = m_defaults.get();
    environment.applicationSupport = m_dir.filePath(QStringLiteral("Tarvel"));
    environment.serverBinary = fakeServer();
    // An address on this machine, so a request to the model hub stays off the network.
    environment.modelHub = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    environment.visionServerPort = m_visionPort;
    environment.embeddingServerPort = m_embeddingPort;
    return environment;
}

void InferenceTestEnvironment::setBehaviour(const QString &behaviour) {
    qputenv("FAKE_LLAMA_BEHAVIOUR", behaviour.toUtf8());
}

void InferenceTestEnvironment::setEmbedding(const QString &values) {
    qputenv("FAKE_LLAMA_EMBEDDING", values.toUtf8());
}

// The condition is tested before each turn, so one that already holds costs no time. `step` is
// test time and must be above zero, as turn divides by it; the limit is real time, and passing it
// returns false.
bool InferenceTestEnvironment::runUntil(const std::function<bool()> &condition,
                                        std::chrono::milliseconds step) {
    QElapsedTimer realTime;
    realTime.start();
    while (!condition()) {
        if (std::chrono::milliseconds(realTime.elapsed()) > realTimeLimit)
            return false;
        turn(step);
    }
    return true;
}

void InferenceTestEnvironment::turn(std::chrono::milliseconds step) {
    // Read before this thread's events: a thread that has gone to sleep has posted what it had to post.
    const bool othersAsleep = everythingElseSleeps();
    // As QCoreApplication::processEvents(AllEvents, 5), noting whether there was anything to do.
    bool eventsRan = false;
    QElapsedTimer busy;
    busy.start();
    while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
        eventsRan = true;
        if (busy.elapsed() > 5)
            break;
    }
    // Gives other threads and the server processes real time to run before the clock is looked at.
    QThread::msleep(2);
    // With nothing waiting on the clock there is no reason to move it, and real work in flight
    // must not see its timeouts pass.
    const std::optional<QDateTime> due = m_clock.nextDue();
    if (!due || isRealWorkInFlight())
        return;
    qint64 steps = 1;
    // Jumps to the due time only when all is quiet; otherwise something still running might set an
    // earlier one, and a single step is taken. Rounded up to whole steps: due in 1234 ms with a
    // step of 10 ms gives 124 steps, 1240 ms. An overdue time still gives one step.
    if (othersAsleep && !eventsRan) {
        const qint64 untilDue = m_clock.now().msecsTo(*due);
        steps = std::max<qint64>(1, (untilDue + step.count() - 1) / step.count());
    }
    m_clock.advance(step * steps);
}

bool InferenceTestEnvironment::everythingElseSleeps() const {
    // This thread is running while it asks, so it has to be left out or the answer would always be
    // no.
    const QByteArray self = QByteArray::number(gettid());
    if (!threadsSleep(QByteArrayLiteral("self"), self))
        return false;
    // A child stopping on a signal, or ended and not yet reaped, is work the code waits for.
    for (const QByteArray &child : childProcesses())
        if (!m_earlierChildren.contains(child) && !threadsSleep(child, {}))
            return false;
    return true;
}

bool InferenceTestEnvironment::isRealWorkInFlight() const {
    const int exchanges = LoopbackHttp::exchangesInFlight() - m_abandonedExchanges;
    // With chat requests held, one open exchange is expected to stay open and must not stop the
    // clock, or timers running beside it would never fall due. A second exchange still counts as
    // work.
    if (exchanges > (m_chatRequestsHeld && isNewestRequestHeld() ? 1 : 0))
        return true;
    QSet<QByteArray> settled;
    QFile record(path(QStringLiteral("fake-record.txt")));
    if (record.open(QIODevice::ReadOnly)) {
        // The text after the tab is a process id: "SETTLED\t4242" marks child 4242 as past its
        // start.
        for (const QByteArray &line : record.readAll().split('\n'))
            if (line.startsWith("SETTLED\t"))
                settled.insert(line.mid(8));
    }
    // A child still running this program has been forked and not yet started the server's.
    const QStringList starting{QFileInfo(fakeServer()).canonicalFilePath(),
                               QCoreApplication::applicationFilePath()};
    for (const QByteArray &child : childProcesses())
        if (!settled.contains(child) && !m_earlierChildren.contains(child) &&
            starting.contains(programOf(child)))
            return true;
    return false;
}

bool InferenceTestEnvironment::isNewestRequestHeld() const {
    const qint64 size = QFileInfo(path(QStringLiteral("fake-record.txt"))).size();
    if (size != m_recordSizeRead) {
        // The size is taken before the file is read: a line added in between changes the size
        // again, so the next call reads it. An unchanged size spares parsing the whole record on
        // each turn.
        m_recordSizeRead = size;
        const QList<std::pair<QString, QByteArray>> received = requests();
        m_newestRequest = received.isEmpty() ? QString() : received.last().first;
    }
    return m_newestRequest == QLatin1String("POST /v1/chat/completions");
}

QList<QStringList> InferenceTestEnvironment::launches() const {
    QList<QStringList> result;
    QFile file(path(QStringLiteral("fake-record.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // "ARGS\ta\tb" becomes the list a, b: one list for each launch, in the order recorded. No
    // record file yet means no launches.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("ARGS\t"))
            result.append(QString::fromUtf8(line.mid(5)).split(QLatin1Char('\t')));
    }
    return result;
}

QList<std::pair<QString, QByteArray>> InferenceTestEnvironment::requests() const {
    QList<std::pair<QString, QByteArray>> result;
    QFile file(path(QStringLiteral("fake-record.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith("ARGS\t") || line.startsWith("SETTLED\t"))
            continue;
        // Only the first tab separates the request from its body, so later tabs stay in the body.
        const qsizetype tab = line.indexOf('\t');
        result.append({QString::fromUtf8(line.left(tab)), line.mid(tab + 1)});
    }
    return result;
}

void InferenceTestEnvironment::placeFiles(const QString &modelsFolder, const QString &modelId,
                                          const QStringList &files) {
    QDir().mkpath(modelsFolder + QLatin1Char('/') + modelId);
    for (const QString &file : files) {
        // The files are created empty: their names and places are all they offer. An existing file
        // is emptied.
        QFile placed(modelsFolder + QLatin1Char('/') + modelId + QLatin1Char('/') + file);
        placed.open(QIODevice::WriteOnly);
    }
}

void InferenceTestEnvironment::placeSmallVisionModel(bool withProjector) {
    QStringList files{QStringLiteral("Qwen3VL-2B-Instruct-Q4_K_M.gguf")};
    // Leaving the projector out gives a model folder with one file short; it does not remove a
    // projector placed earlier.
    if (withProjector)
        files << QStringLiteral("mmproj-Qwen3VL-2B-Instruct-F16.gguf");
    // The folder comes from the same settings the services are given, so both look in one place.
    placeFiles(environment().visionModelsDirectory(), QStringLiteral("qwen3-vl-2b-q4"), files);
}

void InferenceTestEnvironment::placeEmbeddingModel() {
    placeFiles(environment().embeddingModelsDirectory(), QStringLiteral("embeddinggemma-300m"),
               {QStringLiteral("embeddinggemma-300M-Q8_0.gguf")});
}

} // namespace tarvel::test
