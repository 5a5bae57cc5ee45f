/*
 * Limits how many frames run at once and prints console lines about the load at a restrained rate.
 * acquireSlot and releaseSlot pair up around a running frame; logPressure and logCompletion pair
 * up separately to keep the in-flight count. Lines are built under the lock from the shared
 * counters and printed after its scope ends, so slow output holds up no other thread's counting.
 */
#include "browser/grid/scrubdiagnostics.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/systemclock.h"

#include <QSizeF>

#include <algorithm>

namespace tarvel {
namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString milliseconds(double value) {
    return QString::asprintf("%.1fms", value);
}

} // namespace

// Built on first use; C++ runs this initialisation once even when several threads arrive together.
ScrubDiagnostics &ScrubDiagnostics::shared() {
    static ScrubDiagnostics diagnostics(SystemClock::instance());
    return diagnostics;
}

ScrubDiagnostics::ScrubDiagnostics(Clock &clock)
    : m_clock(clock) {}

bool ScrubDiagnostics::mayWrite(QDateTime &last, bool force, double minimumSeconds,
                                const QDateTime &now) const {
    if (!force && last.isValid() && last.msecsTo(now) < qint64(minimumSeconds * 1000))
        return false;
    last = now;
    return true;
}

bool ScrubDiagnostics::acquireSlot(const QString &assetName) {
    QString line;
    {
        std::lock_guard lock(m_lock);
        if (m_running < maxRunning) {
            ++m_running;
            return true;
        }
        ++m_dropped;
        // The first drop is written, later ones wait out the 2 seconds, and the 20th, 40th and so
        // on are written regardless.
        if (mayWrite(m_lastThrottleLine, m_dropped % 20 == 0, 2.0, m_clock.now()))
            line = QStringLiteral("🧪 Thumbnail scrub global throttle: asset=%1 running=%2 dropped=%3")
                       .arg(assetName)
                       .arg(m_running)
                       .arg(m_dropped);
    }
    if (!line.isEmpty())
        Console::print(line);
    return false;
}

// Only for a caller whose acquireSlot returned true; another call would free a slot still in use.
// The floor keeps the count from going negative, which would admit more than maxRunning.
void ScrubDiagnostics::releaseSlot() {
    std::lock_guard lock(m_lock);
    m_running = std::max(m_running - 1, 0);
}

void ScrubDiagnostics::logQueueing(const QString &assetName) {
    QString line;
    {
        std::lock_guard lock(m_lock);
        ++m_queuedWhileBusy;
        if (mayWrite(m_lastQueueingLine, m_queuedWhileBusy % 25 == 0, 2.0, m_clock.now()))
            line = QStringLiteral("🧪 Thumbnail scrub queueing: asset=%1 queuedWhileBusy=%2 inFlight=%3")
                       .arg(assetName)
                       .arg(m_queuedWhileBusy)
                       .arg(m_inFlight);
    }
    if (!line.isEmpty())
        Console::print(line);
}

void ScrubDiagnostics::logPressure(const QString &assetName) {
    QString line;
    {
        std::lock_guard lock(m_lock);
        ++m_inFlight;
        // One frame in flight is ordinary and writes nothing. The date is shared with logQueueing,
        // so a line of either kind holds back the other.
        if (m_inFlight >= 2 && mayWrite(m_lastQueueingLine, false, 1.5, m_clock.now()))
            line = QStringLiteral("🧪 Thumbnail scrub pressure: asset=%1 inFlight=%2 queued=%3")
                       .arg(assetName)
                       .arg(m_inFlight)
                       .arg(m_queuedWhileBusy);
    }
    if (!line.isEmpty())
        Console::print(line);
}

void ScrubDiagnostics::logCompletion(bool failed, bool hadPending, const QString &assetName,
                                     double elapsedMs) {
    QString line;
    {
        std::lock_guard lock(m_lock);
        m_inFlight = std::max(m_inFlight - 1, 0);
        // With no newer request waiting, the queued count starts afresh, and with it the count to
        // the next forced 25th line.
        if (!hadPending)
            m_queuedWhileBusy = 0;
        // A failure counts however quick it was, but still waits out the second between lines.
        if ((elapsedMs >= 80 || failed) && mayWrite(m_lastSlowLine, false, 1.0, m_clock.now()))
            line = QStringLiteral("🧪 Thumbnail scrub slow: asset=%1 duration=%2 error=%3 hadPending=%4 "
                                  "inFlight=%5")
                       .arg(assetName, milliseconds(elapsedMs), yesNo(failed), yesNo(hadPending))
                       .arg(m_inFlight);
    }
    if (!line.isEmpty())
        Console::print(line);
}

void ScrubDiagnostics::logRenderSlow(const QString &assetName, double elapsedMs, QSizeF view, QSizeF image) {
    // Tested before the lock, so a quick step costs no locking.
    if (elapsedMs < 12)
        return;
    QString line;
    {
        std::lock_guard lock(m_lock);
        if (mayWrite(m_lastRenderLine, false, 1.0, m_clock.now()))
            line = QStringLiteral("🧪 Thumbnail render slow: asset=%1 duration=%2 view=%3x%4 image=%5x%6")
                       .arg(assetName, milliseconds(elapsedMs))
                       .arg(qint64(view.width()))
                       .arg(qint64(view.height()))
                       .arg(qint64(image.width()))
                       .arg(qint64(image.height()));
    }
    if (!line.isEmpty())
        Console::print(line);
}

int ScrubDiagnostics::runningCount() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

int ScrubDiagnostics::droppedCount() const {
    std::lock_guard lock(m_lock);
    return m_dropped;
}

int ScrubDiagnostics::inFlightCount() const {
    std::lock_guard lock(m_lock);
    return m_inFlight;
}

} // namespace tarvel
