#include "platform/descriptorlimit.h"

#include <algorithm>
#include <limits>

#include <sys/resource.h>

namespace tarvel {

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
        limit.rlim_cur = raised;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace tarvel
