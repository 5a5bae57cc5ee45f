#pragma once

#include "platform/scheduledcall.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// One frame of the sidebar sliding in or out: how much of its width shows, how opaque it is, and where
// the toolbar's sidebar-toggle button sits. Three things move together: the pane opens or closes over
// 0.25 s, the button slides between its two insets over the same 0.25 s, and an appearing sidebar stays
// transparent for 0.12 s, then fades in over 0.2 s.
struct SidebarFrame {
    double widthFraction = 1; // 0 collapsed, 1 fully open
    double opacity = 1;
    double toggleInset = 16;
    bool paneSettled = false; // the pane has finished opening or closing
    bool finished = false;    // every part has reached its end

    bool operator==(const SidebarFrame &) const = default;
};

class SidebarTransition final : public QObject {
    Q_OBJECT

public:
    // The toggle button's leading inset with the sidebar hidden (room for the window's title-bar
    // buttons on other systems, kept as layout) and shown.
    static constexpr double collapsedInset = 86;
    static constexpr double expandedInset = 16;
    static constexpr std::chrono::milliseconds paneDuration{250};
    static constexpr std::chrono::milliseconds fadeInDelay{120};
    static constexpr std::chrono::milliseconds fadeInDuration{200};
    static constexpr std::chrono::milliseconds tickInterval{16}; // about 60 frames a second

    // Ease in and out: 2t² in the first half, t(4 - 2t) - 1 in the second, 1 from t = 1 on.
    static double ease(double t);
    // The frame `elapsed` after a toggle started that shows (or hides) the sidebar.
    static SidebarFrame frameAt(bool showing, std::chrono::milliseconds elapsed);

    explicit SidebarTransition(Clock &clock, QObject *parent = nullptr);

    // Starts showing or hiding; a transition still running is replaced and the new one starts from the
    // ends, not from where the old one had got to. `onFrame` gets every frame, the last one included.
    void start(bool showing, std::function<void(const SidebarFrame &)> onFrame);
    bool isRunning() const { return m_running; }

private:
    void tick();

    Clock &m_clock;
    bool m_showing = false;
    bool m_running = false;
    qint64 m_startMs = 0;
    std::function<void(const SidebarFrame &)> m_onFrame;
    ScheduledCall m_nextTick;
};

} // namespace tarvel
