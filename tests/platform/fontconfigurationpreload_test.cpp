/*
 * Preloads the real fontconfig configuration of the machine and checks that the system fonts are
 * there after the wait, that destruction without a wait ends cleanly, and that work runs on the
 * preload's thread only if given before the wait.
 */
#include "platform/fontconfigurationpreload.h"

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <thread>

using namespace tarvel;

TEST(FontConfigurationPreloadTest, leaves_the_system_fonts_read_and_ends_with_or_without_a_wait) {
    {
        FontConfigurationPreload preload;
        preload.wait();
        preload.wait(); // a second wait returns at once
        FcFontSet *systemFonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
        ASSERT_NE(systemFonts, nullptr);
        // Needs at least one system font installed on the machine.
        EXPECT_GT(systemFonts->nfont, 0);
    }
    // Never waited for: destroying it waits, rather than ending the process with a thread still running.
    FontConfigurationPreload unwaited;
}

TEST(FontConfigurationPreloadTest, runs_the_work_given_before_the_wait_on_its_thread_after_the_configuration) {
    for (const bool givenBeforeWait : {true, false}) {
        // Declared outside the preload's block because the work writes to both variables by
        // reference from the other thread.
        std::thread::id ranOn;
        bool configurationWasRead = false;
        {
            FontConfigurationPreload preload;
            const auto work = [&] {
                ranOn = std::this_thread::get_id();
                configurationWasRead = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem) != nullptr;
            };
            if (givenBeforeWait)
                preload.runAfterReading(work);
            preload.wait();
            preload.runAfterReading(work); // the thread has ended: dropped
        }
        // A default id stands for no thread, so it remains only where the work was dropped.
        EXPECT_EQ(ranOn != std::thread::id(), givenBeforeWait);
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_EQ(configurationWasRead, givenBeforeWait);
    }
}
