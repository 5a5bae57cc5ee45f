#pragma once

#include <QFile>
#include <QList>

// The most memory this process has had resident at once, as the system counts it: what a test reads to
// bound the memory a call held at its peak.
namespace tarvel::test {

// The most memory the process has had resident since forgetPeakMemory(), in bytes.
inline qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Starts the peak over from what the process holds now.
inline void forgetPeakMemory() {
    QFile references(QStringLiteral("/proc/self/clear_refs"));
    if (references.open(QIODevice::WriteOnly))
        references.write("5");
}

} // namespace tarvel::test
