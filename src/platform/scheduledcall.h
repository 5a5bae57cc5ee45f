#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tarvel {

// The handle of one delayed call made with a Clock: it can withdraw the call before it runs. Copies refer
// to the same call; dropping the handle does not cancel it. Thread-safe.
class ScheduledCall final {
public:
    ScheduledCall() = default; // refers to no call

    // The call will not run, unless it has already started.
    void cancel() const;
    // Scheduled and neither started nor cancelled.
    bool isPending() const;

    // For Clock implementations: a new handle and the function to schedule in place of `work`; it runs
    // `work` only if the handle is still pending, and marks it started.
    static std::pair<ScheduledCall, std::function<void()>> create(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarvel
