/*
 * Reads a process's state and start time from /proc, and turns an id with its start time into text
 * and back. current() and isRunning() both go through readStatus(), so the start times they
 * compare come from the same field. parse() checks the form of the text alone; whether that
 * process still exists is for isRunning() to answer.
 */
#include "platform/processidentity.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>

#include <unistd.h>

namespace tarvel {

namespace {

struct ProcessStatus {
    char state = 0;
    quint64 startTime = 0;
};

// The state and start time from /proc/<pid>/stat. The command name comes second, in parentheses, and may
// hold spaces and parentheses itself: the fields that follow are counted from the last ")".
std::optional<ProcessStatus> readStatus(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // After the name: state (field 3), ..., start time (field 22).
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    constexpr qsizetype stateIndex = 0;
    // Field 3 has index 0 here, so field 22 has index 19, and the check below needs at least 20
    // fields after the name.
    constexpr qsizetype startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex || fields[stateIndex].size() != 1)
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields[startTimeIndex].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcessStatus{fields[stateIndex].front(), startTime};
}

} // namespace

ProcessIdentity ProcessIdentity::current() {
    // Read once: the process's own entry does not change.
    static const ProcessIdentity identity = [] {
        const qint64 pid = ::getpid();
        const std::optional<ProcessStatus> status = readStatus(pid);
        // If the status cannot be read the start time is 0, and stays so for later calls.
        return ProcessIdentity{pid, status ? status->startTime : 0};
    }();
    return identity;
}

std::optional<ProcessIdentity> ProcessIdentity::parse(QStringView text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Both sides need a character: ".5" has its dot at 0, "12." at the last position, and text
    // without a dot gives -1.
    if (dot <= 0 || dot == text.size() - 1)
        return std::nullopt;
    // The number conversions below would also take a sign or outer spaces, as in "+12.5"; this
    // refuses them, and a second dot too.
    const auto digitsOnly = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    const QStringView pidText = text.left(dot);
    const QStringView startText = text.mid(dot + 1);
    if (!digitsOnly(pidText) || !digitsOnly(startText))
        return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    const qint64 pid = pidText.toLongLong(&pidOk);
    const quint64 startTime = startText.toULongLong(&startOk);
    // Digits alone can still overflow 64 bits, which clears the flag.
    if (!pidOk || !startOk || pid <= 0)
        return std::nullopt;
    return ProcessIdentity{pid, startTime};
}

QString ProcessIdentity::text() const {
    return QString::number(pid) + QLatin1Char('.') + QString::number(startTime);
}

bool ProcessIdentity::isRunning() const {
    const std::optional<ProcessStatus> status = readStatus(pid);
    // An entry alone proves little: the id may have a new holder, or the process may have ended
    // and await its parent.
    return status && status->startTime == startTime && status->state != 'Z' && status->state != 'X';
}

} // namespace tarvel
