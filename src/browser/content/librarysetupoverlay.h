#pragma once

#include "platform/scheduledcall.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// The cover the content view lays over its toolbar and grid while no library is open: an opaque page
// that holds the library-setup screen, fills its parent and fades in and out over 0.2 s.
class LibrarySetupOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fadeDuration{200};
    static constexpr std::chrono::milliseconds tickInterval{16}; // about 60 frames a second

    // Takes ownership of `screen`.
    LibrarySetupOverlay(Clock &clock, QWidget *screen, QWidget *parent);

    QWidget &screen() const { return *m_screen; }
    double opacity() const { return m_opacity; }
    bool isFadingOut() const { return m_fadingOut; }

    // Shows the overlay, from transparent when animated.
    void fadeIn(bool animated);
    // Fades the overlay out (at once when not animated), then calls `finished`; the owner removes it.
    void fadeOut(bool animated, std::function<void()> finished);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startFade(double from, double to, std::function<void()> finished);
    void tick();
    void setOpacity(double opacity);

    Clock &m_clock;
    QWidget *m_screen;
    ScheduledCall m_nextTick;
    qint64 m_fadeStartMs = 0;
    double m_from = 0;
    double m_to = 1;
    double m_opacity = 1;
    bool m_fadingOut = false;
    std::function<void()> m_finished;
};

} // namespace tarvel
