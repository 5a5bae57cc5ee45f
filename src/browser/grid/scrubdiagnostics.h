#pragma once

#include <QDateTime>
#include <QString>

#include <mutex>

namespace tarvel {

class Clock;

// The process-wide limit on hover frame generation (at most two frames decode at a time, whatever the
// number of cells under a fast pointer) and the console lines that report pressure on it. Counters and
// line dates sit under one lock, since frames finish on pool threads; lines are printed after it is
// released.
class ScrubDiagnostics final {
public:
    static constexpr int maxRunning = 2;

    // The application's, over the system clock.
    static ScrubDiagnostics &shared();
    explicit ScrubDiagnostics(Clock &clock);

    // Takes one of the two slots; false (and counted as dropped) when both are taken.
    bool acquireSlot(const QString &assetName);
    // Gives a slot back when its frame finished, whatever became of it. Any thread.
    void releaseSlot();
    // A request parked while the cell's own frame was in flight.
    void logQueueing(const QString &assetName);
    // A frame request started.
    void logPressure(const QString &assetName);
    // A started frame completed on the main thread (`hadPending`: a newer request waits behind it).
    void logCompletion(bool failed, bool hadPending, const QString &assetName, double elapsedMs);
    // One step of the tall-image hover scroll took `elapsedMs`.
    void logRenderSlow(const QString &assetName, double elapsedMs, QSizeF view, QSizeF image);

    int runningCount() const;
    int droppedCount() const;
    int inFlightCount() const;

private:
    // Whether a line of a kind last written at `last` may be written now; moves `last` when it may.
    bool mayWrite(QDateTime &last, bool force, double minimumSeconds, const QDateTime &now) const;

    Clock &m_clock;
    mutable std::mutex m_lock;
    int m_running = 0;
    int m_dropped = 0;
    int m_queuedWhileBusy = 0;
    int m_inFlight = 0;
    QDateTime m_lastQueueingLine;
    QDateTime m_lastSlowLine;
    QDateTime m_lastThrottleLine;
    QDateTime m_lastRenderLine;
};

} // namespace tarvel
