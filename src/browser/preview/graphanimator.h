#pragma once

#include "platform/scheduledcall.h"

#include <QEasingCurve>
#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace tarvel {

class Clock;

// The graph's animations and delayed steps, all run on the injectable clock so that a test can step
// through them: each animation calls its step with the eased progress (0 to 1) on every frame tick and
// its completion once at the end. Ticks run only while an animation does.
class GraphAnimator final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    explicit GraphAnimator(Clock &clock, QObject *parent = nullptr);

    // Starts an animation now; `step` gets 0 at once and 1 at the end, then `finished` runs.
    void animate(std::chrono::milliseconds duration, QEasingCurve::Type easing, std::function<void(double)> step,
                 std::function<void()> finished = {});
    // Runs `work` once after `delay`, unless cancelAll() comes first.
    void after(std::chrono::milliseconds delay, std::function<void()> work);
    // Drops every running animation and pending step without running their ends.
    void cancelAll();
    bool isRunning() const { return !m_animations.empty(); }

private:
    struct Animation {
        qint64 startMs = 0;
        qint64 durationMs = 0;
        QEasingCurve easing;
        std::function<void(double)> step;
        std::function<void()> finished;
    };

    void tick();
    void scheduleTick();
    qint64 nowMs() const;

    Clock &m_clock;
    std::vector<Animation> m_animations;
    std::vector<ScheduledCall> m_delayed;
    ScheduledCall m_nextTick;
    quint64 m_generation = 0; // grows at every cancelAll()
};

} // namespace tarvel
