/*
 * Runs timed animations and delayed calls off one clock. Starting an animation records its start
 * time and requests a tick; a tick takes over the whole list, steps its entries, puts unfinished
 * ones back and requests another tick while some remain. Cancelling raises a generation number,
 * which a tick compares before each callback so that it can stop partway.
 */
#include "browser/preview/graphanimator.h"

#include "platform/clock.h"

#include <algorithm>

namespace tarvel {

GraphAnimator::GraphAnimator(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {}

qint64 GraphAnimator::nowMs() const { return m_clock.now().toMSecsSinceEpoch(); }

void GraphAnimator::animate(std::chrono::milliseconds duration, QEasingCurve::Type easing,
                            std::function<void(double)> step, std::function<void()> finished) {
    step(0);
    m_animations.push_back({nowMs(), qint64(duration.count()), QEasingCurve(easing), std::move(step),
                            std::move(finished)});
    scheduleTick();
}

void GraphAnimator::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // Handles of calls that have already run are dropped here, or the list would grow with each
    // use.
    std::erase_if(m_delayed, [](const ScheduledCall &call) { return !call.isPending(); });
    m_delayed.push_back(m_clock.callAfter(delay, this, std::move(work)));
}

void GraphAnimator::cancelAll() {
    ++m_generation;
    m_animations.clear();
    for (ScheduledCall &call : m_delayed)
        call.cancel();
    m_delayed.clear();
    m_nextTick.cancel();
}

void GraphAnimator::scheduleTick() {
    // One tick serves all animations, so a pending one is kept rather than replaced.
    if (!m_nextTick.isPending())
        m_nextTick = m_clock.callAfter(frameInterval, this, [this] { tick(); });
}

void GraphAnimator::tick() {
    const qint64 now = nowMs();
    // Steps and completions may start new animations: work on the ones running now.
    std::vector<Animation> running = std::exchange(m_animations, {});
    std::vector<std::function<void()>> completions;
    const quint64 generation = m_generation;
    for (Animation &animation : running) {
        if (generation != m_generation)
            return; // a step cancelled everything
        // 50 ms into a 200 ms animation gives 0.25, and a late tick is held at 1. A duration of
        // zero or less counts as finished, which also avoids dividing by zero.
        const double progress =
            animation.durationMs <= 0 ? 1 : std::clamp(double(now - animation.startMs) / double(animation.durationMs), 0.0, 1.0);
        animation.step(animation.easing.valueForProgress(progress));
        if (progress < 1)
            m_animations.push_back(std::move(animation));
        else if (animation.finished)
            completions.push_back(std::move(animation.finished));
    }
    if (!m_animations.empty())
        scheduleTick();
    // Completions wait until the unfinished animations are back in the list, so one that calls
    // cancelAll() clears those too.
    for (const std::function<void()> &finished : completions) {
        if (generation != m_generation)
            return;
        finished();
    }
}

} // namespace tarvel
