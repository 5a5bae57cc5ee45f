/*
 * Turns a state snapshot into the health answer, keeps the last answer for a short time and logs
 * how health requests perform. A request passes through beginRequest(), which numbers it and
 * raises the in-flight count, and later through recordRequest(), which takes that number and count
 * back with the measured times. Between the two the caller asks cachedAck() and, on a miss, builds
 * an answer with makeAck() and hands it to storeAck(). The cache and the diagnostics have separate
 * locks, so a request reading the cache does not wait for the statistics to be worked out.
 */
#include "services/capturebridgehealth.h"

#include "platform/console.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace tarvel {

namespace {

QString milliseconds(double value) {
    return QString::asprintf("%.1fms", value);
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The time stamps start unset, which counts as the distant past: the first event of each kind is logged.
bool hasPassed(const QDateTime &last, const QDateTime &now, qint64 seconds) {
    // A gap equal to the limit counts as passed: with 2 seconds, 1999 ms gives false and 2000 ms
    // gives true.
    return !last.isValid() || last.msecsTo(now) >= seconds * 1000;
}

// New values go to the end, so the oldest are dropped from the front: with a limit of 32, the 33rd
// value pushes out the first.
void keepNewest(QList<double> &values, double value, qsizetype limit) {
    values.append(value);
    if (values.size() > limit)
        values.remove(0, values.size() - limit);
}

// The empty case is answered apart, as dividing by a size of zero would give NaN in the log lines.
double mean(const QList<double> &values) {
    return values.isEmpty() ? 0.0
                            : std::accumulate(values.cbegin(), values.cend(), 0.0) / double(values.size());
}

} // namespace

// The answer is ok and "healthy" whatever the snapshot says; a library that is not ready shows
// only in its own flag.
WebCaptureBridgeAck CaptureBridgeHealth::makeAck(const HealthSnapshot &snapshot, bool hasVisionModel) {
    WebCaptureBridgeAck ack;
    ack.ok = true;
    ack.status = QStringLiteral("healthy");
    ack.message = QStringLiteral("Capture bridge is running");
    ack.themeMode = snapshot.themeMode;
    ack.accentColor = snapshot.accentColor;
    ack.libraryReady = snapshot.libraryReady;
    ack.captureReady = snapshot.captureReady;
    ack.aiTaggingEnabled = snapshot.aiTaggingEnabled;
    ack.hasVisionModel = hasVisionModel;
    return ack;
}

std::optional<WebCaptureBridgeAck> CaptureBridgeHealth::cachedAck(const QDateTime &now) {
    std::lock_guard lock(m_cacheLock);
    if (!m_cached)
        return std::nullopt;
    // The expiry itself is already too late: an answer stored at 1000 ms is returned at 1499 ms
    // and dropped at 1500 ms. The copy is made while the lock is held, so a concurrent storeAck()
    // cannot change it midway.
    if (m_cached->second > now)
        return m_cached->first;
    m_cached.reset();
    return std::nullopt;
}

void CaptureBridgeHealth::storeAck(const WebCaptureBridgeAck &ack, const QDateTime &now) {
    std::lock_guard lock(m_cacheLock);
    m_cached = std::pair{ack, now.addMSecs(qint64(cacheTTLSeconds * 1000))};
}

std::pair<qint64, qint64> CaptureBridgeHealth::beginRequest(const QDateTime &now) {
    QString line;
    qint64 sequence = 0;
    qint64 inFlight = 0;
    {
        // Both counters change under one lock, so concurrent requests get distinct numbers and a
        // count that matches their place.
        std::lock_guard lock(m_diagnosticsLock);
        sequence = ++m_sequence;
        inFlight = ++m_inFlight;
        if (inFlight >= 4 && hasPassed(m_lastPressureLogAt, now, 2)) {
            m_lastPressureLogAt = now;
            line = QStringLiteral("🧪 Bridge health pressure: inFlight=%1 request=%2")
                       .arg(inFlight)
                       .arg(sequence);
        }
    }
    if (!line.isEmpty())
        Console::print(line);
    return {sequence, inFlight};
}

void CaptureBridgeHealth::recordRequest(const QDateTime &now, qint64 sequence, bool cacheHit,
                                        qint64 inFlightAtStart, double totalMs, double dispatchMs,
                                        double mainThreadMs) {
    QStringList lines;
    {
        std::lock_guard lock(m_diagnosticsLock);
        // Held at zero, so a call without a matching beginRequest() cannot make the count
        // negative.
        const qint64 inFlightNow = std::max<qint64>(0, m_inFlight - 1);
        m_inFlight = inFlightNow;
        keepNewest(m_recentDurationsMs, totalMs, durationWindow);
        // Cache hits pass 0 here; keeping them would pull the main-thread average down with
        // requests that never went there.
        if (mainThreadMs > 0)
            keepNewest(m_recentMainThreadDurationsMs, mainThreadMs, durationWindow);
        const double average = mean(m_recentDurationsMs);
        const double p95 = percentile95(m_recentDurationsMs);
        const double averageMain = mean(m_recentMainThreadDurationsMs);
        const QString inFlight =
            QStringLiteral("inFlight(start=%1,now=%2)").arg(inFlightAtStart).arg(inFlightNow);

        // One slow part is enough: a request of 130 ms in all is under the 250 ms total limit but
        // is still logged if 120 ms of it went to the main thread.
        if ((totalMs >= slowThresholdMs || mainThreadMs >= mainThreadSlowThresholdMs ||
             dispatchMs >= mainThreadSlowThresholdMs) &&
            hasPassed(m_lastSlowLogAt, now, 1)) {
            m_lastSlowLogAt = now;
            lines.append(QStringLiteral("🧪 Bridge health slow: request=") + QString::number(sequence) +
                         QStringLiteral(" total=") + milliseconds(totalMs) + QStringLiteral(" dispatch=") +
                         milliseconds(dispatchMs) + QStringLiteral(" mainActor=") +
                         milliseconds(mainThreadMs) + QStringLiteral(" cacheHit=") + boolText(cacheHit) +
                         QLatin1Char(' ') + inFlight + QStringLiteral(" avg=") + milliseconds(average) +
                         QStringLiteral(" p95=") + milliseconds(p95));
        }
        // Shares its time stamp with the line in beginRequest(), so a pressure line from either
        // place silences both for 2 seconds. The count at the start matters too: a request that
        // began as the fourth qualifies even when only three remain.
        if ((inFlightAtStart >= 4 || inFlightNow >= 4 || dispatchMs >= mainThreadSlowThresholdMs) &&
            hasPassed(m_lastPressureLogAt, now, 2)) {
            m_lastPressureLogAt = now;
            lines.append(QStringLiteral("🧪 Bridge health queue pressure: request=") +
                         QString::number(sequence) + QLatin1Char(' ') + inFlight +
                         QStringLiteral(" dispatch=") + milliseconds(dispatchMs) +
                         QStringLiteral(" cacheHit=") + boolText(cacheHit));
        }
        if (m_recentDurationsMs.size() >= 8 && hasPassed(m_lastSummaryLogAt, now, 30)) {
            m_lastSummaryLogAt = now;
            lines.append(QStringLiteral("🧪 Bridge health summary: samples=") +
                         QString::number(m_recentDurationsMs.size()) + QStringLiteral(" avg=") +
                         milliseconds(average) + QStringLiteral(" p95=") + milliseconds(p95) +
                         QStringLiteral(" avgMainActor=") + milliseconds(averageMain) +
                         QStringLiteral(" inFlight=") + QString::number(inFlightNow));
        }
    }
    for (const QString &line : lines)
        Console::print(line);
}

// Takes the list by value because sorting must not disturb the caller's list, whose order of
// arrival decides what keepNewest() drops.
double CaptureBridgeHealth::percentile95(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype last = values.size() - 1;
    // The conversion rounds down: 32 values give 31 × 0.95 = 29.45, so index 29, the third
    // largest; a single value gives index 0.
    return values[std::min(last, qsizetype(double(last) * 0.95))];
}

} // namespace tarvel
