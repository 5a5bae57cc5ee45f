/*
 * Covers its parent with an opaque page and fades it by elapsed clock time, so late ticks do not
 * lengthen the fade. fadeIn and fadeOut give startFade the two end opacities; tick sets the
 * opacity due now and schedules itself until the fade is complete, then runs the stored callback.
 * Both directions share one pending tick, which is cancelled before a new fade or an immediate
 * switch.
 */
#include "browser/content/librarysetupoverlay.h"

#include "design/design.h"
#include "design/widgetopacity.h"
#include "platform/clock.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

// `parent` must not be null: its rectangle and its resize events are used here.
LibrarySetupOverlay::LibrarySetupOverlay(Clock &clock, QWidget *screen, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_screen(screen) {
    setObjectName(QStringLiteral("LibrarySetupOverlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // It covers the whole content area and follows its size.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

bool LibrarySetupOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LibrarySetupOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), colors::pageBackground().resolve());
}

void LibrarySetupOverlay::fadeIn(bool animated) {
    m_fadingOut = false;
    raise();
    show();
    if (!animated) {
        m_nextTick.cancel();
        setOpacity(1);
        return;
    }
    // The empty callback replaces that of a fade-out still running, which is then not called.
    startFade(0, 1, {});
}

void LibrarySetupOverlay::fadeOut(bool animated, std::function<void()> finished) {
    m_fadingOut = true;
    if (!animated) {
        m_nextTick.cancel();
        setOpacity(0);
        finished();
        return;
    }
    // Starting from the current opacity avoids a jump when a fade-in is interrupted: at 0.5 the
    // full 200 ms go into fading from 0.5 to 0.
    startFade(m_opacity, 0, std::move(finished));
}

void LibrarySetupOverlay::startFade(double from, double to, std::function<void()> finished) {
    m_nextTick.cancel();
    m_from = from;
    m_to = to;
    m_finished = std::move(finished);
    m_fadeStartMs = m_clock.now().toMSecsSinceEpoch();
    tick();
}

void LibrarySetupOverlay::tick() {
    const double elapsed = double(m_clock.now().toMSecsSinceEpoch() - m_fadeStartMs);
    // 50 ms of 200 give 0.25; a tick that comes at 260 ms is held at 1, and a clock set back is
    // held at 0.
    const double progress = std::clamp(elapsed / double(fadeDuration.count()), 0.0, 1.0);
    setOpacity(m_from + (m_to - m_from) * progress);
    if (progress < 1) {
        m_nextTick = m_clock.callAfter(tickInterval, this, [this] { tick(); });
        return;
    }
    // Last, since the owner may delete the overlay.
    if (std::function<void()> finished = std::exchange(m_finished, {}))
        finished();
}

void LibrarySetupOverlay::setOpacity(double opacity) {
    m_opacity = opacity;
    setWidgetOpacity(*this, opacity);
}

} // namespace tarvel
