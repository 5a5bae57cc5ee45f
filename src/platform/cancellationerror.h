#pragma once

#include <exception>

namespace tarvel {

// The outcome of work that was cancelled rather than failed: its token was cancelled, its owner or guard was
// destroyed, or the actor it was queued on stopped. Thrown from the `co_await` of such work, distinct from
// the errors services report as values, so callers can end quietly on it.
class CancellationError final : public std::exception {
public:
    const char *what() const noexcept override { return "The task was cancelled"; }
};

} // namespace tarvel
