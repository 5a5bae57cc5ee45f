/*
 * Remembers a server process in a small file so that a later run can find and stop it. write()
 * stores the process id and the resolved program path on two lines; liveServerPid() reads them
 * back and compares the path with what that id runs now. stopLiveServer() repeats that check
 * before it waits on or kills the process.
 */
#include "services/staleserverrecord.h"

#include "platform/clock.h"
#include "platform/fileio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace tarvel {

namespace {

constexpr qint64 maxRecordSize = 4096;

} // namespace

StaleServerRecord::StaleServerRecord(QString supportFolder, int port)
    : m_supportFolder(std::move(supportFolder))
    , m_port(port) {
}

QString StaleServerRecord::filePath() const {
    return m_supportFolder + QStringLiteral("/llama-server-%1.pid").arg(m_port);
}

void StaleServerRecord::write(qint64 pid, const QString &program) const {
    // Without a record a server left behind by a crash of ours is only stopped by its own death signal.
    QDir().mkpath(m_supportFolder);
    const QByteArray text =
        QByteArray::number(pid) + '\n' + QFileInfo(program).canonicalFilePath().toUtf8() + '\n';
    (void)fileio::writeFileAtomically(filePath(), text, fileio::ownerOnly);
}

void StaleServerRecord::remove() const {
    QFile::remove(filePath());
}

std::optional<qint64> StaleServerRecord::liveServerPid() const {
    const Result<std::optional<QByteArray>> content = fileio::readFileIfExists(filePath(), maxRecordSize);
    if (!content || !content->has_value())
        return std::nullopt;
    const QList<QByteArray> lines = (*content)->split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    bool isNumber = false;
    const qint64 pid = lines.at(0).trimmed().toLongLong(&isNumber);
    // kill() takes 0 and negative ids as process groups, and 1 is the init process; none of them
    // can be our server.
    if (!isNumber || pid <= 1 || pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const QString recordedProgram = QString::fromUtf8(lines.at(1).trimmed());
    // The process id may have been reused by anything since: only the program we started counts.
    const QString runningProgram = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    // Both paths are canonical, so a program started through a symbolic link still matches.
    if (recordedProgram.isEmpty() || runningProgram != recordedProgram)
        return std::nullopt;
    return pid;
}

QCoro::Task<bool> StaleServerRecord::stopLiveServer(Clock &clock) const {
    const std::optional<qint64> pid = liveServerPid();
    if (!pid) {
        remove();
        co_return false;
    }
    ::kill(pid_t(*pid), SIGTERM);
    const QDateTime start = clock.now();
    while (liveServerPid() == pid && start.msecsTo(clock.now()) < 5000)
        co_await clock.sleep(std::chrono::milliseconds(100));
    // Checked once more, so that an id freed or reused meanwhile is not killed.
    if (liveServerPid() == pid)
        ::kill(pid_t(*pid), SIGKILL);
    // Removed last: liveServerPid() reads this file, and without it the loop and the SIGKILL check
    // would find no server.
    remove();
    co_return true;
}

} // namespace tarvel
