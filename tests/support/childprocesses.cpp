#include "support/childprocesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

namespace tarvel::test {

namespace {

// The parent of process `pid` from its status, 0 when it is gone.
pid_t parentOf(const QString &pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("PPid:"))
            return pid_t(line.mid(5).trimmed().toInt());
    }
    return 0;
}

std::chrono::nanoseconds duration(const timeval &time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

} // namespace

QList<pid_t> childProcessesRunning(const QString &fileName) {
    QList<pid_t> children;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool isNumber = false;
        const pid_t pid = pid_t(process.toInt(&isNumber));
        // The program's own file once the child has replaced the copy of this process it started as.
        if (isNumber && parentOf(process) == ::getpid() &&
            QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(process))).fileName() ==
                fileName)
            children.append(pid);
    }
    return children;
}

std::chrono::nanoseconds endedChildrenProcessorTime() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return duration(usage.ru_utime) + duration(usage.ru_stime);
}

std::optional<qint64> softLimit(pid_t pid, const QString &limit) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (!line.startsWith(limit.toUtf8()))
            continue;
        // The name, then the soft and the hard limit and their unit, in columns.
        bool isNumber = false;
        const qint64 soft = line.mid(limit.size()).simplified().split(' ').value(0).toLongLong(&isNumber);
        return isNumber ? std::optional(soft) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tarvel::test
