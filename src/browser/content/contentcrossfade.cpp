#include "browser/content/contentcrossfade.h"

#include "design/widgetopacity.h"
#include "platform/clock.h"

#include <algorithm>

namespace tarvel {

ContentCrossFade::ContentCrossFade(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {}

quint64 ContentCrossFade::start(QWidget *out, QWidget *in, bool animated, std::function<void()> finished) {
    m_nextTick.cancel();
    // A view the replaced fade was hiding and that this one does not show is hidden now, so that no
    // half-faded view is left behind under the new one.
    for (QWidget *previous : {m_out.data(), m_in.data()}) {
        if (previous && previous != in && previous != out) {
            previous->hide();
            setWidgetOpacity(*previous, 1);
        }
    }
    ++m_token;
    m_out = out == in ? nullptr : out;
    m_in = in;
    m_finished = std::move(finished);
    m_outFrom = m_out && m_out->isVisible() ? widgetOpacity(*m_out) : 0;
    if (m_in) {
        m_inFrom = m_in->isVisible() ? widgetOpacity(*m_in) : 0;
        setWidgetOpacity(*m_in, m_inFrom);
        m_in->show();
        m_in->raise();
    }
    if (!animated) {
        finish();
        return m_token;
    }
    m_startMs = m_clock.now().toMSecsSinceEpoch();
    const quint64 token = m_token;
    tick();
    return token;
}

void ContentCrossFade::tick() {
    const double elapsed = double(m_clock.now().toMSecsSinceEpoch() - m_startMs);
    const double progress = std::clamp(elapsed / double(duration.count()), 0.0, 1.0);
    if (m_out)
        setWidgetOpacity(*m_out, m_outFrom * (1 - progress));
    if (m_in)
        setWidgetOpacity(*m_in, m_inFrom + (1 - m_inFrom) * progress);
    if (progress < 1) {
        m_nextTick = m_clock.callAfter(tickInterval, this, [this] { tick(); });
        return;
    }
    finish();
}

void ContentCrossFade::finish() {
    if (m_in)
        setWidgetOpacity(*m_in, 1);
    if (m_out) {
        m_out->hide();
        setWidgetOpacity(*m_out, 1); // an opaque widget carries no effect; hidden is enough
    }
    m_out = nullptr;
    m_in = nullptr;
    // Last: the owner may replace this fade from its completion.
    if (std::function<void()> finished = std::exchange(m_finished, {}))
        finished();
}

} // namespace tarvel
