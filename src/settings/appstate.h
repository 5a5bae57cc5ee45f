#pragma once

#include "platform/observable.h"
#include "platform/scheduledcall.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvel {

class Clock;

// Transient state of the application that belongs to no window: the progress of a regeneration of all
// thumbnails, which the progress panel shows, and a short-lived toast message with the name of its
// symbol. Each field publishes only a value that differs from the one it holds.
//
// A main-thread object. The application uses shared() over the system clock; tests make their own,
// over a ManualClock when they time toasts.
class AppState final : public QObject {
    Q_OBJECT

public:
    // The application's state, created on first use on the main thread; never destroyed.
    static AppState &shared();

    explicit AppState(QObject *parent = nullptr); // on the system clock
    explicit AppState(Clock &clock, QObject *parent = nullptr);
    ~AppState() override;

    Observable<bool> isRegeneratingThumbnails{false};
    Observable<double> regenerationProgress{0.0}; // the done fraction, 0 to 1
    Observable<QString> regenerationStatus;       // a line for the progress panel

    void setRegenerationStatus(const QString &status) { regenerationStatus.set(status); }

    // The toast shown now, if any, and the symbol shown with it ("doc.on.doc").
    Observable<std::optional<QString>> toastMessage;
    Observable<std::optional<QString>> toastIcon;

    // Shows `message` with `icon` for `duration`, then clears both. A toast shown meanwhile replaces it:
    // the earlier one's clearing is withdrawn, so the newer message stays for its own full duration.
    void showToast(const QString &message, const std::optional<QString> &icon, std::chrono::milliseconds duration);

private:
    Clock &m_clock;
    ScheduledCall m_toastClear;
};

} // namespace tarvel
