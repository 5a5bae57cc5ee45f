#pragma once

#include "services/webcapturebridgeack.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

namespace tarvel {

// The state the health answer reports, gathered on the main thread.
struct HealthSnapshot {
    QString themeMode = QStringLiteral("light"); // "dark" or "light"
    QString accentColor = QStringLiteral("default");
    bool libraryReady = false;
    bool captureReady = false;
    bool aiTaggingEnabled = false;

    bool operator==(const HealthSnapshot &) const = default;
};

// The bookkeeping of the bridge's GET "/health": the last answer, reused for half a second so a burst of
// requests costs one trip to the main thread, and the timing of every request, with rate-limited console
// lines when requests are slow or pile up. Thread-safe; its two locks are never held together, and
// lines are printed after the lock is released. Times come in from the caller, so tests set them.
class CaptureBridgeHealth final {
public:
    static constexpr double cacheTTLSeconds = 0.5;
    static constexpr double slowThresholdMs = 250;
    static constexpr double mainThreadSlowThresholdMs = 120;
    static constexpr qsizetype durationWindow = 32;

    // The health answer of a snapshot.
    static WebCaptureBridgeAck makeAck(const HealthSnapshot &snapshot, bool hasVisionModel);

    // The cached answer while it is valid at `now`; an expired one is dropped.
    std::optional<WebCaptureBridgeAck> cachedAck(const QDateTime &now);
    void storeAck(const WebCaptureBridgeAck &ack, const QDateTime &now);

    // A health request was routed: its sequence number (1 for the first) and the requests in flight,
    // itself included. Prints the pressure line when four or more are in flight (at most every 2 s).
    std::pair<qint64, qint64> beginRequest(const QDateTime &now);
    // A health request was answered: lowers the in-flight count, keeps the durations and prints the slow,
    // queue-pressure and summary lines that are due.
    void recordRequest(const QDateTime &now, qint64 sequence, bool cacheHit, qint64 inFlightAtStart,
                       double totalMs, double dispatchMs, double mainThreadMs);

    // The value at index min(n − 1, ⌊(n − 1) × 0.95⌋) of the sorted values; 0 for none.
    static double percentile95(QList<double> values);

private:
    std::mutex m_cacheLock;
    std::optional<std::pair<WebCaptureBridgeAck, QDateTime>> m_cached;

    std::mutex m_diagnosticsLock;
    qint64 m_sequence = 0;
    qint64 m_inFlight = 0;
    QList<double> m_recentDurationsMs;
    QList<double> m_recentMainThreadDurationsMs;
    QDateTime m_lastPressureLogAt;
    QDateTime m_lastSlowLogAt;
    QDateTime m_lastSummaryLogAt;
};

} // namespace tarvel
