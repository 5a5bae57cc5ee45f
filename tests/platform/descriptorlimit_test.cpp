#include "platform/descriptorlimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace tarvel;

namespace {

// Puts the process's limit back as it found it.
class DescriptorLimitTest : public ::testing::Test {
protected:
    DescriptorLimitTest() { ::getrlimit(RLIMIT_NOFILE, &m_before); }
    ~DescriptorLimitTest() override { ::setrlimit(RLIMIT_NOFILE, &m_before); }

    static void setSoftLimit(rlim_t soft) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    static rlim_t hardLimit() {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return limit.rlim_max;
    }

    rlimit m_before{};
};

} // namespace

// Raised to what is asked while the hard limit allows it, to the hard limit beyond, and never lowered.
TEST_F(DescriptorLimitTest, is_raised_up_to_the_hard_limit_and_never_lowered) {
    const rlim_t hard = hardLimit();
    if (hard != RLIM_INFINITY && hard < 512)
        GTEST_SKIP() << "the hard limit is " << hard;
    setSoftLimit(256);
    EXPECT_EQ(openDescriptorLimit(), 256);

    raiseOpenDescriptorLimit(384);
    EXPECT_EQ(openDescriptorLimit(), 384);
    raiseOpenDescriptorLimit(300);
    EXPECT_EQ(openDescriptorLimit(), 384);
    raiseOpenDescriptorLimit(0);
    EXPECT_EQ(openDescriptorLimit(), 384);

    if (hard != RLIM_INFINITY && hard < (rlim_t(1) << 30)) {
        raiseOpenDescriptorLimit(qint64(hard) + 1000);
        EXPECT_EQ(openDescriptorLimit(), qint64(hard));
    }
}
