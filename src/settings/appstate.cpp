/*
 * Shows one toast at a time: two observables hold it, and a single scheduled call empties both.
 */
#include "settings/appstate.h"

#include "platform/clock.h"
#include "platform/systemclock.h"

namespace tarvel {

AppState &AppState::shared() {
    static AppState *state = new AppState;
    return *state;
}

AppState::AppState(QObject *parent)
    : AppState(SystemClock::instance(), parent) {
}

AppState::AppState(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {
}

AppState::~AppState() = default;

void AppState::showToast(const QString &message, const std::optional<QString> &icon,
                         std::chrono::milliseconds duration) {
    // Otherwise a 2 s toast replaced after 1 s by another of 2 s would clear the new one after
    // only 1 s.
    m_toastClear.cancel();
    toastMessage.set(message);
    toastIcon.set(icon);
    m_toastClear = m_clock.callAfter(duration, this, [this] {
        toastMessage.set(std::nullopt);
        toastIcon.set(std::nullopt);
    });
}

} // namespace tarvel
