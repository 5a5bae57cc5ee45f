#include "media/drawingprocess.h"

#include "media/mediamoduleloader.h"
#include "platform/descriptorlimit.h"

#include <QDir>
#include <QFileInfo>

#include <time.h>

namespace tarvel {

namespace {

// How often a wait looks at the token.
constexpr int pollMs = 50;

QString processPath() {
    for (const QString &folder : MediaModuleLoader::standardFolders()) {
        const QString path = QDir(folder).absoluteFilePath(DrawingProcess::fileName);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

} // namespace

const QString DrawingProcess::fileName = QStringLiteral(TARVEL_DRAWING_PROCESS_FILE_NAME);

DrawingProcess::DrawingProcess(const QByteArray &document, CancellationToken cancellation)
    : m_cancellation(std::move(cancellation)) {
    m_started.start();
    const QString program = processPath();
    if (program.isEmpty()) {
        m_startError = QStringLiteral("the drawing process %1 is missing").arg(fileName);
        return;
    }
    // What it says of a drawing it refuses is read from its output; its other messages go nowhere, but to
    // the file the tests name: a sanitizer's report of the process reached nobody else.
    const QString errors = qEnvironmentVariable("TARVEL_DRAWING_PROCESS_ERRORS");
    m_process.setStandardErrorFile(errors.isEmpty() ? QProcess::nullDevice() : errors, QIODevice::Append);
    // librsvg and its libraries have no use for the descriptors the app raised its limit for.
    m_process.setChildProcessModifier([] { lowerOpenDescriptorLimitInChild(); });
    m_process.start(program, {});
    m_process.write(QByteArray::number(document.size()) + '\n');
    m_process.write(document);
}

DrawingProcess::~DrawingProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

bool DrawingProcess::waitForProgress(bool drawing) {
    if ((drawing && hasUsedItsTime()) || m_cancellation.isCancelled() ||
        m_process.state() == QProcess::NotRunning)
        return false;
    // Also writes what is left of the drawing as the process reads it.
    m_process.waitForReadyRead(pollMs);
    return true;
}

bool DrawingProcess::hasUsedItsTime() const {
    if (m_started.elapsed() >= wallClockLimit.count())
        return true;
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(pid_t(m_process.processId()), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return false; // ended meanwhile: the next wait sees it
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec) >= deadline;
}

QString DrawingProcess::failure() const {
    if (!m_startError.isEmpty())
        return m_startError;
    if (m_cancellation.isCancelled())
        return QStringLiteral("cancelled");
    if (m_process.state() != QProcess::NotRunning)
        return QStringLiteral("the drawing took longer than %1 s").arg(deadline.count() / 1000.0);
    return QStringLiteral("the drawing process ended without drawing it");
}

Result<QSize> DrawingProcess::naturalSize() {
    while (m_startError.isEmpty() && !m_process.canReadLine()) {
        if (!waitForProgress(true) && !m_process.canReadLine())
            return Result<QSize>::failure(failure());
    }
    if (!m_startError.isEmpty())
        return Result<QSize>::failure(m_startError);
    const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
    if (words.value(0) == "error")
        return Result<QSize>::failure(QString::fromUtf8(words.mid(1).join(' ')));
    bool widthRead = false;
    bool heightRead = false;
    const QSize size(words.value(0).toInt(&widthRead), words.value(1).toInt(&heightRead));
    if (!widthRead || !heightRead || size.isEmpty())
        return Result<QSize>::failure(QStringLiteral("the drawing process told no size"));
    return size;
}

Result<QImage> DrawingProcess::draw(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("out of memory"));
    m_process.write(QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) + '\n');
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    const qsizetype total = rowBytes * size.height();
    qsizetype received = 0;
    while (received < total) {
        // The deadline bounds librsvg's work; the pixels that follow are as many as asked.
        if (m_process.bytesAvailable() == 0 && !waitForProgress(received == 0) &&
            m_process.bytesAvailable() == 0)
            return Result<QImage>::failure(failure());
        // Row by row, as QImage pads its rows.
        while (received < total && m_process.bytesAvailable() > 0) {
            const qsizetype row = received / rowBytes;
            const qsizetype at = received % rowBytes;
            const qint64 read = m_process.read(reinterpret_cast<char *>(image.scanLine(int(row))) + at, rowBytes - at);
            if (read <= 0)
                break;
            received += read;
        }
    }
    // A process that fails on its way out, its pixels sent (a sanitizer's report, a crash), failed the
    // drawing: its result is not to be trusted.
    while (waitForProgress(true)) {
    }
    if (m_process.state() != QProcess::NotRunning)
        return Result<QImage>::failure(failure());
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return Result<QImage>::failure(QStringLiteral("the drawing process failed after drawing it"));
    return image;
}

} // namespace tarvel
