#pragma once

#include <QtGlobal>

#include <chrono>

namespace tarvel {

// Work the user waits for, and the background builds that step aside for it. While a ForegroundWork lives,
// a build that calls waitForEnd between its steps pauses, so that the cores go to what the user waits for:
// the build of a library's search index, started as the library opens, took every core from the first
// search typed meanwhile, which reached the screen some 100 ms late. Unlike a lower priority, a build
// that steps aside loses nothing to other programs on a busy machine, where the ranking awaits it.
class ForegroundWork final {
public:
    ForegroundWork();
    ~ForegroundWork();
    Q_DISABLE_COPY_MOVE(ForegroundWork)

    // Returns once no foreground work runs, or once `bound` has passed.
    static void waitForEnd(std::chrono::milliseconds bound);
};

} // namespace tarvel
