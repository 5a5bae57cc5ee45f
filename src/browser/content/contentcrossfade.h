#pragma once

#include "platform/scheduledcall.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tarvel {

class Clock;

// The content area's one fade between two of its views: the leaving view goes to transparent while the
// arriving one becomes opaque, over 0.2 s on the clock. A new fade replaces the running one at once: it
// starts from the opacities the views have reached and the replaced fade's completion never runs, so a
// late end of an old fade cannot tear down what a newer one shows.
class ContentCrossFade final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds duration{200};
    static constexpr std::chrono::milliseconds tickInterval{16};

    explicit ContentCrossFade(Clock &clock, QObject *parent = nullptr);

    // Shows `in` and fades from `out` (which may be null or `in` itself) to it; when the fade ends,
    // `out` is hidden unless a later fade shows it, then `finished` runs. Not animated: all at once,
    // `finished` included. Returns the fade's token.
    quint64 start(QWidget *out, QWidget *in, bool animated, std::function<void()> finished = {});
    // The token of the newest fade; a completion compares it with its own.
    quint64 token() const { return m_token; }
    bool isRunning() const { return m_nextTick.isPending(); }

private:
    void tick();
    void finish();

    Clock &m_clock;
    ScheduledCall m_nextTick;
    quint64 m_token = 0;
    QPointer<QWidget> m_out;
    QPointer<QWidget> m_in;
    double m_outFrom = 1;
    double m_inFrom = 0;
    qint64 m_startMs = 0;
    std::function<void()> m_finished;
};

} // namespace tarvel
