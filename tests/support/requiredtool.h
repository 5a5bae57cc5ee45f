#pragma once

// Tests that need a tool scripts/deps.sh installs (the ffmpeg program, libheif's HEVC encoder, xvfb-run) or
// one the build makes (the tarvel program) skip where it is missing, so a machine without it still runs the
// rest and shows what it left out. Under CI (CI=true), where that script has installed every such tool
// before the build, a missing one is a fault of the machine or the build: the test fails instead of
// hiding among the skips. A skip for anything else (root's rights, a file system, a server the script does
// not install) is a plain GTEST_SKIP, shown as skipped everywhere.

#include <QString>

#include <gtest/gtest.h>

namespace tarvel::test {

// Whether every tool scripts/deps.sh installs must be there: under CI, which runs that script first.
inline bool everyInstalledToolIsRequired() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

} // namespace tarvel::test

// Ends the test (or its SetUp) for want of `tool`, a text naming it: skipped, or failed under CI.
#define SKIP_WITHOUT_TOOL(tool)                                                                            \
    do {                                                                                                   \
        if (::tarvel::test::everyInstalledToolIsRequired()) {                                             \
            GTEST_FAIL() << "needs " << (tool) << ", which CI installs (scripts/deps.sh) or builds";       \
        }                                                                                                  \
        GTEST_SKIP() << "needs " << (tool);                                                                \
    } while (false)
