#include "media/drawingprocess.h"

#include "media/mediamoduleloader.h"
#include "platform/descriptorlimit.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <signal.h>
#include <time.h>

namespace tarvel {

namespace {

// How often a wait looks at the token, the quit and the limits.
constexpr int pollMs = 50;
// The longest line the process's answer may take (a size, or a refusal with librsvg's reason): output
// without a line break is given up once it holds this much.
constexpr qint64 maxLineBytes = 4096;
// The most of a refusal's reason a failure repeats.
constexpr qsizetype maxReasonCharacters = 300;
// How long the end of a killed process is waited for: it ends at once, unless the kernel holds it in an
// uninterruptible wait, which no wait of ours should outlast.
constexpr int killedProcessWaitMs = 5000;

QString missingProgram() {
    return QStringLiteral("the drawing program %1 is missing (looked for in %2)")
        .arg(DrawingProcess::fileName, MediaModuleLoader::standardFolders().join(QStringLiteral(", ")));
}

QString seconds(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace

const QString DrawingProcess::fileName = QStringLiteral(TARVEL_DRAWING_PROCESS_FILE_NAME);

QString DrawingProcess::installedProgram() {
    for (const QString &folder : MediaModuleLoader::standardFolders()) {
        const QString path = QDir(folder).absoluteFilePath(fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}
std::atomic<const DrawingProcess::StandIn *> DrawingProcess::s_standIn{nullptr};
std::atomic_bool DrawingProcess::s_quitting{false};
std::atomic<quint64> DrawingProcess::s_started{0};
std::mutex DrawingProcess::s_setAsideLock;
std::vector<pid_t> DrawingProcess::s_setAsideProcesses;

DrawingProcess::DrawingProcess(const QByteArray &document, CancellationToken cancellation)
    : m_cancellation(std::move(cancellation)) {
    m_started.start();
    QString program = installedProgram();
    if (const StandIn *standIn = s_standIn.load()) {
        if (!standIn->program.isEmpty())
            program = standIn->program;
        m_wholeLimits = standIn->limits;
        m_limits = m_wholeLimits;
    }
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        m_startError = program.isEmpty() ? missingProgram()
                                         : QStringLiteral("the drawing program %1 is missing").arg(program);
        return;
    }
    // Told before a start is tried: QProcess (Qt 6.4) keeps a pipe open for good after a start that fails.
    if (!QFileInfo(program).isExecutable()) {
        m_startError =
            QStringLiteral("the drawing program %1 could not start: it may not be run").arg(program);
        return;
    }
    // What it says of a drawing it refuses is read from its output; its other messages go nowhere.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // librsvg and its libraries have no use for the descriptors the app raised its limit for.
    m_process.setChildProcessModifier([] { lowerOpenDescriptorLimitInChild(); });
    m_process.start(program, {});
    s_started.fetch_add(1, std::memory_order_relaxed);
    if (!m_process.waitForStarted(int(m_limits.wallClock.count()))) {
        m_startError = QStringLiteral("the drawing program %1 could not start: %2")
                           .arg(program, m_process.errorString());
        return;
    }
    m_process.write(QByteArray::number(document.size()) + '\n');
    m_process.write(document);
}

DrawingProcess::~DrawingProcess() {
    takeBack();
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A process that has answered and is asked for no picture ends by itself: its end is waited for under its
    // limits, so that what it does on its way out is done. A sanitizer writes its report of the process there
    // (a leak on the way of a refusal), which a kill right after the answer lost.
    if (m_answer == Answer::size)
        m_process.write("0 0\n");
    if (m_answer != Answer::none && waitForEnd() == Stop::ended)
        return;
    m_process.kill();
    m_process.waitForFinished(killedProcessWaitMs);
}

void DrawingProcess::endAllForQuit() {
    s_quitting = true;
    const std::lock_guard lock(s_setAsideLock);
    for (const pid_t process : s_setAsideProcesses)
        ::kill(process, SIGKILL);
}

std::optional<DrawingProcess::Stop> DrawingProcess::stopReason() const {
    if (m_cancellation.isCancelled())
        return Stop::cancelled;
    if (s_quitting)
        return Stop::quitting;
    if (runningMs() >= m_limits.wallClock.count())
        return Stop::wallClock;
    if (hasUsedItsProcessorTime())
        return Stop::processorTime;
    return std::nullopt;
}

std::optional<DrawingProcess::Stop> DrawingProcess::waitForOutput() {
    if (const std::optional<Stop> stop = stopReason())
        return stop;
    if (m_process.state() == QProcess::NotRunning)
        return Stop::ended;
    // Also writes what is left of the drawing as the process reads it.
    m_process.waitForReadyRead(pollMs);
    return std::nullopt;
}

std::optional<DrawingProcess::Stop> DrawingProcess::waitForEnd() {
    for (;;) {
        if (const std::optional<Stop> stop = waitForOutput())
            return stop;
    }
}

bool DrawingProcess::hasUsedItsProcessorTime() const {
    // Once the process has ended and been reaped its id reads 0, which names this program's own clock.
    const pid_t process = pid_t(m_process.processId());
    clockid_t clock{};
    timespec used{};
    if (process <= 0 || ::clock_getcpuclockid(process, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return false; // ended meanwhile: the next wait sees it
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec) >=
           m_limits.processorTime;
}

QString DrawingProcess::failure(Stop stop) const {
    switch (stop) {
    case Stop::cancelled:
        return QStringLiteral("cancelled");
    case Stop::quitting:
        return QStringLiteral("the program is quitting");
    case Stop::processorTime:
        return QStringLiteral("the drawing was stopped at its limit of %1 s of processor time")
            .arg(seconds(m_limits.processorTime));
    case Stop::wallClock:
        return QStringLiteral("the drawing process was stopped at its limit of %1 s on the wall clock")
            .arg(seconds(m_limits.wallClock));
    case Stop::ended:
        break;
    }
    return QStringLiteral("the drawing process ended without drawing it");
}

Result<QSize> DrawingProcess::naturalSize() {
    if (!m_startError.isEmpty())
        return Result<QSize>::failure(m_startError);
    // Its answer is a line; output without a line break is read as far as a line may go.
    while (!m_process.canReadLine() && m_process.bytesAvailable() < maxLineBytes) {
        if (const std::optional<Stop> stop = waitForOutput())
            return Result<QSize>::failure(failure(*stop));
    }
    const QList<QByteArray> words = m_process.readLine(maxLineBytes).trimmed().split(' ');
    if (words.value(0) == "error") {
        m_answer = Answer::refused;
        QString reason = QString::fromUtf8(words.mid(1).join(' '));
        if (reason.size() > maxReasonCharacters)
            reason = reason.left(maxReasonCharacters) + QStringLiteral("…");
        return Result<QSize>::failure(reason);
    }
    bool widthRead = false;
    bool heightRead = false;
    const QSize size(words.value(0).toInt(&widthRead), words.value(1).toInt(&heightRead));
    if (!widthRead || !heightRead || size.isEmpty())
        return Result<QSize>::failure(QStringLiteral("the drawing process told no size"));
    m_answer = Answer::size;
    return size;
}

Result<QImage> DrawingProcess::draw(QSize size, Share share) {
    if (share == Share::import)
        m_limits = {m_wholeLimits.processorTime / importShareDivisor, m_wholeLimits.wallClock / importShareDivisor};
    m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (m_picture.isNull())
        return Result<QImage>::failure(QStringLiteral("out of memory"));
    m_process.write(QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) + '\n');
    m_answer = Answer::none; // asked for its picture: it ends after the picture, or is given up
    return receivePicture(share);
}

Result<QImage> DrawingProcess::finishDrawing(CancellationToken cancellation) {
    takeBack();
    m_cancellation = std::move(cancellation);
    m_limits = m_wholeLimits;
    return receivePicture(Share::whole);
}

Result<QImage> DrawingProcess::receivePicture(Share share) {
    const qsizetype rowBytes = qsizetype(m_picture.width()) * 4;
    const qsizetype total = rowBytes * m_picture.height();
    while (m_received < total) {
        // Looked at between reads too: a process that writes its pixels slowly is held to its limits
        // as one that has not begun.
        std::optional<Stop> stop = stopReason();
        if (!stop && m_process.bytesAvailable() == 0)
            stop = waitForOutput();
        if (stop)
            return stoppedDrawing(*stop, share);
        // Row by row, as QImage pads its rows.
        while (m_received < total && m_process.bytesAvailable() > 0) {
            const qsizetype row = m_received / rowBytes;
            const qsizetype at = m_received % rowBytes;
            const qint64 read =
                m_process.read(reinterpret_cast<char *>(m_picture.scanLine(int(row))) + at, rowBytes - at);
            if (read <= 0)
                break;
            m_received += read;
        }
    }
    // A process that fails on its way out, its pixels sent (a sanitizer's report, a crash), failed the
    // drawing: its result is not to be trusted. Its end is waited for under the same limits as its pixels.
    if (const std::optional<Stop> stop = waitForEnd(); stop != Stop::ended)
        return stoppedDrawing(*stop, share);
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return Result<QImage>::failure(QStringLiteral("the drawing process failed after drawing it"));
    return std::exchange(m_picture, QImage());
}

Result<QImage> DrawingProcess::stoppedDrawing(Stop stop, Share share) {
    const Result<QImage> failed = Result<QImage>::failure(failure(stop));
    // Nothing of ours has reaped the process since its last wait: its id still names it, ended or not.
    const pid_t process = pid_t(m_process.processId());
    if (share != Share::import || (stop != Stop::processorTime && stop != Stop::wallClock) || process <= 0 ||
        m_process.state() == QProcess::NotRunning)
        return failed;
    const std::lock_guard lock(s_setAsideLock);
    if (s_setAsideProcesses.size() >= size_t(maxSetAside))
        return failed;
    // Paused, it takes no core from the drawings before it, nor time from its own limits.
    ::kill(process, SIGSTOP);
    s_setAsideProcesses.push_back(process);
    m_setAside = true;
    m_setAsideSince = m_started.elapsed();
    // Its pipes' notifiers leave this thread's event loop, which would otherwise read them while another
    // thread waits on the process: they belong to no thread from now on, and only the waits read the pipes.
    m_process.moveToThread(nullptr);
    return failed;
}

void DrawingProcess::takeBack() {
    if (!m_setAside)
        return;
    const pid_t process = pid_t(m_process.processId());
    {
        const std::lock_guard lock(s_setAsideLock);
        std::erase(s_setAsideProcesses, process);
    }
    m_setAside = false;
    m_setAsideMs += m_started.elapsed() - m_setAsideSince;
    ::kill(process, SIGCONT);
}

} // namespace tarvel
