#include "design/iconlibrary.h"

#include <QString>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// A name the set does not know draws nothing at all, so every icon the popovers ask for must exist.
class PopoverIconsTest : public ::testing::TestWithParam<const char *> {};

TEST_P(PopoverIconsTest, every_icon_the_popovers_draw_is_in_the_set) {
    EXPECT_TRUE(IconLibrary::shared().templateIcon(QString::fromLatin1(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Names, PopoverIconsTest,
                         ::testing::Values("image", "video", "gif", "svg", "pdf", "calendar", "clock", "sparkles",
                                           "xmark", "plus", "gearshape", "magnifyingglass", "checkmark",
                                           "sidebar_folder_default"));

} // namespace
} // namespace tarvel::test
