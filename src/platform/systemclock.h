#pragma once

#include "platform/clock.h"

namespace tarvel {

// The real clock: wall time and Qt timers.
class SystemClock final : public Clock {
public:
    static SystemClock &instance();

    QDateTime now() const override;
    ScheduledCall callAfter(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> work) override;
};

} // namespace tarvel
