#pragma once

// When the user sees a frame: the benchmarks that wait for something on screen end once the frame that
// shows it has reached the X server's screen, not when a widget was told to paint. Header-only: every .cpp in
// this folder is a benchmark executable of its own.
//
// A Qt Widgets window paints its dirty widgets into its backing store and flushes that to the window in one
// pass, inside one event. The probe notes the first paint that shows what the user waits for, lets that
// pass end (its flush is the next thing the event does), and then reads a pixel of the window back from the
// screen: the X server answers that request only after it has carried out every one sent before it, the
// flush's image among them. Xvfb has no compositor, so what it has carried out is on its screen.

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace tarvel::bench {

// The command that runs a benchmark on an X11 screen, for the messages that ask for one.
inline constexpr const char *x11Command = "xvfb-run -a -s \"-screen 0 1920x1200x24\" env QT_QPA_PLATFORM=xcb";

// Chooses the window system before the QApplication exists: X11 when a display is named and no platform is,
// else what QT_QPA_PLATFORM names.
inline void chooseX11WhenDisplayed() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
}

inline bool drawsOnX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Says where the figures end; false (with the command that runs it on X11) when not on an X11 screen.
inline bool reportScreen(const char *program) {
    if (!drawsOnX11()) {
        std::fprintf(stderr, "%s times until a frame is on an X11 screen; run it as\n  %s %s\n", program, x11Command,
                     program);
        return false;
    }
    const QSize size = QGuiApplication::primaryScreen()->size();
    std::printf("Frames timed until they are on the X11 screen of %s (%dx%d)\n", qgetenv("DISPLAY").constData(),
                size.width(), size.height());
    return true;
}

// Returns once the X server has carried out every request sent before, the window's last flush among them.
inline void waitUntilOnScreen(QWidget &widget) {
    QWidget *window = widget.window();
    if (QScreen *screen = window->screen())
        (void)screen->grabWindow(window->winId(), 0, 0, 1, 1);
}

// The moment the first frame of `window` that shows what `shows` describes is on the screen: a widget of the
// window painted while `shows(widget)` held, its painting pass flushed, and the X server caught up.
class ScreenFrameProbe final : public QObject {
public:
    ScreenFrameProbe(QWidget &window, std::function<bool(QWidget &painted)> shows)
        : m_window(&window)
        , m_shows(std::move(shows)) {
        // A widget paints on its own, whichever of the window's widgets it is: the probe sees them all.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ScreenFrameProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Runs the event loop until that frame is on screen (or a minute); the milliseconds from `start` to it,
    // -1 for none.
    double waitFrom(std::chrono::steady_clock::time_point start) {
        QElapsedTimer waited;
        waited.start();
        QTimer wake; // a wait for more events could miss a condition met without one
        wake.start(5);
        while (!onScreenAt && waited.elapsed() < 60'000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return onScreenAt ? std::chrono::duration<double, std::milli>(*onScreenAt - start).count() : -1;
    }

    // When the paint came, and when its frame was on the screen.
    std::optional<std::chrono::steady_clock::time_point> paintedAt;
    std::optional<std::chrono::steady_clock::time_point> onScreenAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || paintedAt || !m_window)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window || !m_shows(*widget))
            return false;
        paintedAt = std::chrono::steady_clock::now();
        // Runs once the event that paints has flushed the pass to the window.
        QTimer::singleShot(0, this, [this] {
            if (m_window)
                waitUntilOnScreen(*m_window);
            onScreenAt = std::chrono::steady_clock::now();
        });
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<bool(QWidget &)> m_shows;
};

} // namespace tarvel::bench
