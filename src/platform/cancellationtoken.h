#pragma once

#include "platform/observerlist.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tarvel {

// A cancellation flag shared by the owner of some work and the work itself. Copies share one state: the
// owner keeps a copy and calls cancel(); the work checks the token after each `co_await` (usually with
// throwIfCancelled()) and hands it to cancellable waits such as Clock::sleep, which then end at once.
// Cancelling is a request: work that never checks runs to its end. Thread-safe.
class CancellationToken final {
public:
    // Withdraws an onCancel callback when destroyed. Move-only.
    class [[nodiscard]] Registration final {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        ~Registration();
        Q_DISABLE_COPY(Registration)

    private:
        friend class CancellationToken;
        struct Target;
        Registration(std::weak_ptr<Target> target, ObserverId id);
        void reset();

        std::weak_ptr<Target> m_target;
        ObserverId m_id = 0;
    };

    CancellationToken(); // a new token, not cancelled

    void cancel() const;
    bool isCancelled() const;
    // The checkpoint after an await: throws CancellationError when the token is cancelled.
    void throwIfCancelled() const;

    // Runs `onCancel` once on `context`'s thread after the token is cancelled, unless the registration or
    // the context is gone by then. Always posted through the event loop, never run inside cancel(), so the
    // code that cancels is never re-entered by the work it cancels. When the token is already cancelled
    // the callback is posted at once.
    Registration onCancel(QObject *context, std::function<void()> onCancel) const;

    // Whether both copies share one state.
    friend bool operator==(const CancellationToken &, const CancellationToken &) = default;

private:
    std::shared_ptr<Registration::Target> m_state;
};

} // namespace tarvel
