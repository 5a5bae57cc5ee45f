#pragma once

#include <chrono>
#include <functional>

namespace tarvel::test {

// Runs the event loop until `condition` holds; false once `timeout` has passed without it.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tarvel::test
