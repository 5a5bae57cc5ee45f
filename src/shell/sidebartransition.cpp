/*
 * Computes the sidebar's frames from elapsed time alone and feeds them to a callback, one per
 * tick. Because frameAt() works from the start time and not from the previous frame, a late tick
 * skips ahead and the total duration holds.
 */
#include "shell/sidebartransition.h"

#include "platform/clock.h"

#include <algorithm>

namespace tarvel {

using std::chrono::milliseconds;

namespace {

double fraction(milliseconds elapsed, milliseconds duration) {
    return double(elapsed.count()) / double(duration.count());
}

} // namespace

// For example, 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
double SidebarTransition::ease(double t) {
    if (t >= 1)
        return 1;
    if (t < 0.5)
        return 2 * t * t;
    return t * (4 - 2 * t) - 1;
}

SidebarFrame SidebarTransition::frameAt(bool showing, milliseconds elapsed) {
    // A clock set back would make the elapsed time negative; it then counts as the start.
    elapsed = std::max(elapsed, milliseconds(0));
    const double paneProgress = ease(fraction(elapsed, paneDuration));
    SidebarFrame frame;
    frame.paneSettled = elapsed >= paneDuration;
    if (showing) {
        frame.widthFraction = paneProgress;
        frame.toggleInset = collapsedInset + paneProgress * (expandedInset - collapsedInset);
        // At 125 ms the pane is half open and the inset is 51, but the fade is only 5/200, or
        // 0.025.
        const double fade = std::clamp(fraction(elapsed - fadeInDelay, fadeInDuration), 0.0, 1.0);
        frame.opacity = fade;
        // The fade ends at 320 ms, after the pane's 250.
        frame.finished = elapsed >= fadeInDelay + fadeInDuration && frame.paneSettled;
    } else {
        frame.widthFraction = 1 - paneProgress;
        frame.toggleInset = expandedInset + paneProgress * (collapsedInset - expandedInset);
        frame.opacity = 1 - paneProgress;
        frame.finished = frame.paneSettled;
    }
    return frame;
}

SidebarTransition::SidebarTransition(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {}

void SidebarTransition::start(bool showing, std::function<void(const SidebarFrame &)> onFrame) {
    // Otherwise the old run's pending tick would continue beside the new one.
    m_nextTick.cancel();
    m_showing = showing;
    m_running = true;
    m_startMs = m_clock.now().toMSecsSinceEpoch();
    m_onFrame = std::move(onFrame);
    tick();
}

void SidebarTransition::tick() {
    const milliseconds elapsed(m_clock.now().toMSecsSinceEpoch() - m_startMs);
    const SidebarFrame frame = frameAt(m_showing, elapsed);
    m_running = !frame.finished;
    if (m_running)
        m_nextTick = m_clock.callAfter(tickInterval, this, [this] { tick(); });
    // Last, since the callback may start the next transition.
    if (m_onFrame)
        m_onFrame(frame);
}

} // namespace tarvel
