#include "platform/descriptorlimit.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <sys/resource.h>

namespace tarvel {

namespace {

// The soft limit the process had before raiseOpenDescriptorLimit() raised it; 0 while it has not. Read in a
// child between its start and its exec, where nothing may take a lock.
std::atomic<rlim_t> softLimitBeforeRaise{0};

} // namespace

qint64 openDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return qint64(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<int>::max()));
}

void raiseOpenDescriptorLimit(qint64 wanted) {
    rlimit limit{};
    if (wanted <= 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t raised = std::min(rlim_t(wanted), limit.rlim_max);
    if (limit.rlim_cur != RLIM_INFINITY && raised > limit.rlim_cur) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = raised;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            softLimitBeforeRaise = before;
    }
}

void lowerOpenDescriptorLimitInChild() {
    const rlim_t before = softLimitBeforeRaise;
    rlimit limit{};
    if (before == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= before)
        return;
    limit.rlim_cur = before;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace tarvel
