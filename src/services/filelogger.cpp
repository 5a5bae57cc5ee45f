/*
 * Writes each log entry to an append-only file through a raw descriptor and mirrors info, warning
 * and error entries to Qt's message handler. The constructor makes the folder, moves an oversized
 * file aside, opens the log and then logs the start line, in that order. Every file line passes
 * through log(), which checks the size first and may close, rotate and reopen. The descriptor m_fd
 * is the shared state: while it is -1, file output is skipped but the Qt messages still go out.
 */
#include "services/filelogger.h"

#include "platform/apppaths.h"
#include "platform/clock.h"
#include "platform/systemclock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

// For a UTC time, Qt::ISODate gives whole seconds and a closing "Z", so the entries stay
// comparable when the local time zone changes.
QString timestamp(const Clock &clock) { return clock.now().toUTC().toString(Qt::ISODate); }

// Writes all of `bytes`, going on after a short write or an interrupted call.
void writeFully(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        // Zero ends the loop as well as an error, since retrying without progress could spin
        // forever; the rest of the line is then dropped.
        if (result <= 0)
            return;
        // After a short write of 60 bytes out of 100, the next call starts at offset 60 and asks
        // for the remaining 40.
        written += result;
    }
}

} // namespace

FileLogger &FileLogger::shared() {
    // Never destroyed: late log lines of other singletons may still come in at exit.
    static FileLogger *const logger = new FileLogger(AppPaths::logs(), SystemClock::instance());
    return *logger;
}

FileLogger::FileLogger(QString logsFolder, const Clock &clock)
    : m_folder(std::move(logsFolder))
    , m_clock(clock) {
    // With an empty folder the paths would resolve against the current directory, so nothing is
    // opened and m_fd stays -1.
    if (!m_folder.isEmpty()) {
        QDir().mkpath(m_folder);
        // Must come before open(): a descriptor opened earlier would follow the renamed file and
        // keep appending to the old log.
        rotateIfNeeded();
        open();
    }
    log(QStringLiteral("INFO"), QStringLiteral("logger"),
        QStringLiteral("=== Session started ") + timestamp(m_clock) + QStringLiteral(" ==="));
}

FileLogger::~FileLogger() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString FileLogger::logPath() const { return QDir(m_folder).filePath(QStringLiteral("app.log")); }

QString FileLogger::previousLogPath() const { return QDir(m_folder).filePath(QStringLiteral("app.prev.log")); }

void FileLogger::rotateIfNeeded() {
    const QFileInfo current(logPath());
    // The limit itself is still allowed: a file of 512,000 bytes stays, one of 512,001 is moved.
    if (!current.exists() || current.size() <= rotationSize)
        return;
    // QFile::rename does not overwrite an existing file, so the earlier previous log has to go
    // first.
    QFile::remove(previousLogPath());
    QFile::rename(logPath(), previousLogPath());
}

void FileLogger::open() {
    const QByteArray path = QFile::encodeName(logPath());
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps programs
    // started by this process from inheriting the descriptor.
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void FileLogger::log(const QString &level, const QString &category, const QString &message) {
    if (m_fd < 0)
        return;
    // A long run rotates too, so one session cannot grow the file without bound: a file that the last line
    // took over the limit moves aside before the next line.
    struct stat status {};
    if (::fstat(m_fd, &status) == 0 && status.st_size > rotationSize) {
        ::close(m_fd);
        m_fd = -1;
        rotateIfNeeded();
        open();
        // After a failed reopen m_fd stays -1, so later calls return at the top and the file is
        // not tried again in this run.
        if (m_fd < 0)
            return;
    }
    const QByteArray line = (QLatin1Char('[') + level + QStringLiteral("] ") + timestamp(m_clock) +
                             QStringLiteral(" [") + category + QStringLiteral("] ") + message + QLatin1Char('\n'))
                                .toUtf8();
    writeFully(m_fd, line);
}

void FileLogger::info(const QString &message, const QString &category) {
    qInfo().noquote() << QStringLiteral("[%1] %2").arg(category, message);
    log(QStringLiteral("INFO"), category, message);
}

void FileLogger::warning(const QString &message, const QString &category, std::source_location location) {
    logWithLocation(QStringLiteral("WARN"), message, category, location);
}

void FileLogger::error(const QString &message, const QString &category, std::source_location location) {
    logWithLocation(QStringLiteral("ERROR"), message, category, location);
}

QString FileLogger::locationText(const std::source_location &location) {
    return QFileInfo(QString::fromUtf8(location.file_name())).fileName() + QLatin1Char(':') +
           QString::number(location.line());
}

void FileLogger::logWithLocation(const QString &level, const QString &message, const QString &category,
                                 const std::source_location &location) {
    // The location is added once here, so the Qt message and the file line carry the same text.
    const QString located = message + QStringLiteral(" (") + locationText(location) + QLatin1Char(')');
    // The system log gets warnings at its error level, as errors.
    qCritical().noquote() << QStringLiteral("[%1] %2").arg(category, located);
    log(level, category, located);
}

void logInfo(const QString &message, const QString &category) { FileLogger::shared().info(message, category); }

void logWarning(const QString &message, const QString &category, std::source_location location) {
    // The location is passed on explicitly; leaving it to the default argument would record this
    // line instead of the caller's.
    FileLogger::shared().warning(message, category, location);
}

void logError(const QString &message, const QString &category, std::source_location location) {
    FileLogger::shared().error(message, category, location);
}

} // namespace tarvel
