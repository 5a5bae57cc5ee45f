#include "library/memorypressurewatcher.h"

#include <QFile>
#include <QList>

namespace tarvel {

namespace {

// Both files are a few hundred bytes; the limit only guards against a file that is not what we expect.
constexpr qint64 procFileReadLimit = 64 * 1024;

// The same thresholds as the desktop's low-memory monitors: tasks stalled on memory for a tenth of the
// time is a warning; all tasks stalled together for a tenth of the time is critical.
constexpr double pressureStallWarningPercent = 10.0;
constexpr double pressureStallCriticalPercent = 10.0;

// Without stall information, the share of memory still available to programs.
constexpr double availableShareWarning = 0.10;
constexpr double availableShareCritical = 0.05;

std::optional<QByteArray> readProcFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc report a size of 0, so the content is read up to the limit rather than by size.
    const QByteArray content = file.read(procFileReadLimit);
    // A kernel built with stall information but booted without it fails the read.
    if (content.isEmpty())
        return std::nullopt;
    return content;
}

// The value of "avg10=" on a line such as "some avg10=1.50 avg60=0.20 avg300=0.05 total=123456".
std::optional<double> averageOverTenSeconds(const QByteArray &line) {
    for (const QByteArray &field : line.split(' ')) {
        if (!field.startsWith("avg10="))
            continue;
        bool ok = false;
        const double value = field.mid(int(qstrlen("avg10="))).toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

// The number of kB on a line such as "MemAvailable:    8123456 kB".
std::optional<qint64> kilobytes(const QByteArray &line) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 value = fields.at(1).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

MemoryPressureWatcher::MemoryPressureWatcher(const QString &name, Handler handler)
    : m_handler(std::move(handler))
    , m_queue(name) {
}

MemoryPressureWatcher::~MemoryPressureWatcher() {
    stopPolling();
}

void MemoryPressureWatcher::startPolling(Clock &clock, std::chrono::milliseconds interval, Probe probe) {
    m_queue.post([this, &clock, interval, probe = std::move(probe)] {
        m_nextPoll.cancel();
        poll(clock, interval, probe);
    });
}

void MemoryPressureWatcher::stopPolling() {
    if (m_queue.isCurrentThread()) {
        m_nextPoll.cancel();
        return;
    }
    // m_nextPoll belongs to the watcher's thread; cancelling there also waits out a poll that is running.
    m_queue.post([this] { m_nextPoll.cancel(); }).waitForFinished();
}

void MemoryPressureWatcher::report(MemoryPressureLevel level) {
    if (m_queue.isCurrentThread()) {
        deliver(level);
        return;
    }
    m_queue.post([this, level] { deliver(level); }).waitForFinished();
}

void MemoryPressureWatcher::deliver(MemoryPressureLevel level) {
    m_lastLevel = level;
    m_handler(level);
}

void MemoryPressureWatcher::poll(Clock &clock, std::chrono::milliseconds interval, const Probe &probe) {
    const MemoryPressureLevel level = probe();
    // Only changes are reported, so a long shortage empties caches once, not at every reading.
    if (level != m_lastLevel)
        deliver(level);
    m_nextPoll = clock.callAfter(interval, m_queue.context(),
                                 [this, &clock, interval, probe] { poll(clock, interval, probe); });
}

MemoryPressureLevel MemoryPressureWatcher::readSystemLevel() {
    if (const std::optional<QByteArray> stall = readProcFile(QStringLiteral("/proc/pressure/memory")))
        if (const std::optional<MemoryPressureLevel> level = levelFromPressureStall(*stall))
            return *level;
    if (const std::optional<QByteArray> memInfo = readProcFile(QStringLiteral("/proc/meminfo")))
        if (const std::optional<MemoryPressureLevel> level = levelFromMemInfo(*memInfo))
            return *level;
    return MemoryPressureLevel::normal;
}

std::optional<MemoryPressureLevel> MemoryPressureWatcher::levelFromPressureStall(const QByteArray &text) {
    std::optional<double> some;
    std::optional<double> full;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("some "))
            some = averageOverTenSeconds(line);
        else if (line.startsWith("full "))
            full = averageOverTenSeconds(line);
    }
    if (!some)
        return std::nullopt;
    if (full && *full >= pressureStallCriticalPercent)
        return MemoryPressureLevel::critical;
    if (*some >= pressureStallWarningPercent)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

std::optional<MemoryPressureLevel> MemoryPressureWatcher::levelFromMemInfo(const QByteArray &text) {
    std::optional<qint64> total;
    std::optional<qint64> available;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("MemTotal:"))
            total = kilobytes(line);
        else if (line.startsWith("MemAvailable:"))
            available = kilobytes(line);
    }
    if (!total || !available || *total <= 0)
        return std::nullopt;
    const double share = double(*available) / double(*total);
    if (share < availableShareCritical)
        return MemoryPressureLevel::critical;
    if (share < availableShareWarning)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

} // namespace tarvel
