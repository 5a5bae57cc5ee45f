#include "platform/fontconfigurationpreload.h"

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

using namespace tarvel;

TEST(FontConfigurationPreloadTest, leaves_the_system_fonts_read_and_ends_with_or_without_a_wait) {
    {
        FontConfigurationPreload preload;
        preload.wait();
        preload.wait(); // a second wait returns at once
        FcFontSet *systemFonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
        ASSERT_NE(systemFonts, nullptr);
        EXPECT_GT(systemFonts->nfont, 0);
    }
    // Never waited for: destroying it waits, rather than ending the process with a thread still running.
    FontConfigurationPreload unwaited;
}
