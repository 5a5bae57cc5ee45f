/*
 * Checks the measurements, icon choice, hover and click rules of two families of painted buttons.
 * They differ on purpose in the details: AppButton clicks on the press, TarvelButton on a release
 * inside it, and each treats hovering while disabled in its own way. Most tests set the state
 * directly with setHovered and setActive, then read a computed value such as the icon name or size
 * hint, so the button needn't be shown.
 */
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// The tests read state-aware names in the light theme.
class Buttons : public ::testing::Test {
protected:
    // Icon names begin with the theme, as in light_tag_default. The mode is shared by the whole
    // process, so it is set before every test.
    void SetUp() override { Appearance::shared().setMode(AppearanceMode::light); }
};

// One row of the inset table. The label only names the row in failure output. An empty
// iconOverride keeps the icon size that belongs to the button size.
struct InsetCase {
    const char *label;
    AppButtonSize size;
    const char *title;
    std::optional<double> iconOverride;
    double visibility;
    double expectedInset;
    double expectedSpacing;
};

// GoogleTest finds this overload by argument type and prints the label where it would otherwise
// dump the struct's bytes.
void PrintTo(const InsetCase &c, std::ostream *out) {
    *out << c.label;
}

class AppButtonInsets : public ::testing::TestWithParam<InsetCase> {};

TEST_P(AppButtonInsets, centre_the_icon_as_the_title_fades) {
    const InsetCase &c = GetParam();
    AppButton button(QString::fromLatin1(c.title), QStringLiteral("tag"), AppButtonVariant::ghost, c.size);
    button.setIconSizeOverride(c.iconOverride);
    button.setTitleVisibility(c.visibility);
    EXPECT_DOUBLE_EQ(button.contentInset(), c.expectedInset);
    EXPECT_DOUBLE_EQ(button.contentSpacing(), c.expectedSpacing);
}

// Inset and spacing slide with the title's visibility. The small button's inset is 10 with the
// title shown and 8.5 at half, while its spacing goes from 6 to 3. The large one with a 16 pixel
// icon goes from 16 down to 12, and its spacing to 0. A visibility of 7 counts as 1, so it gives
// the same 10 and 6 as a fully shown title.
INSTANTIATE_TEST_SUITE_P(
    AppButton, AppButtonInsets,
    ::testing::Values(
        InsetCase{"icon_only_medium", AppButtonSize::medium, "", std::nullopt, 1, 8, 0},
        InsetCase{"titled_medium", AppButtonSize::medium, "Tags", std::nullopt, 1, 12, 6},
        InsetCase{"large_override_hidden", AppButtonSize::large, "Tags", 16.0, 0, 12, 0},
        InsetCase{"large_override_shown", AppButtonSize::large, "Tags", 16.0, 1, 16, 6},
        InsetCase{"small_half_visible", AppButtonSize::small, "Tags", std::nullopt, 0.5, 8.5, 3},
        InsetCase{"visibility_is_clamped", AppButtonSize::small, "Tags", std::nullopt, 7, 10, 6}));

TEST_F(Buttons, app_button_icon_only_is_square_and_titled_is_wider) {
    AppButton iconOnly(QString(), QStringLiteral("tag"), AppButtonVariant::ghost, AppButtonSize::medium);
    EXPECT_EQ(iconOnly.sizeHint(), QSize(32, 32));
    // The widget takes its size by itself, without a layout or a show.
    EXPECT_EQ(iconOnly.width(), 32);
    AppButton titled(QStringLiteral("Tags"), QStringLiteral("tag"), AppButtonVariant::ghost,
                     AppButtonSize::small);
    EXPECT_EQ(titled.sizeHint().height(), 28);
    EXPECT_GT(titled.sizeHint().width(), 28 + 10);
    titled.setTitle(QString());
    EXPECT_EQ(titled.width(), 28); // "" is no title
}

TEST_F(Buttons, app_button_badge_shows_counts_from_one) {
    QWidget parent;
    // Owned by parent, which deletes it at the end of the test.
    auto *button = new AppButton(QStringLiteral("Tags"), QStringLiteral("tag"), AppButtonVariant::ghost,
                                 AppButtonSize::medium, AppButtonIconPosition::leading, &parent);
    button->move(40, 20);
    // Shown before the badge exists, because isVisible() is true only when the parent is visible
    // too.
    parent.show();
    button->setBadgeCount(0);
    // A count of 0 creates no badge at all: the button is still the only child.
    EXPECT_EQ(parent.findChildren<QWidget *>().size(), 1);
    button->setBadgeCount(123);
    const auto children = parent.findChildren<QWidget *>();
    ASSERT_EQ(children.size(), 2);
    // The badge is a sibling of the button, not its child, so it can reach past the button's edges
    // without being clipped. The order of the two children is left open here.
    QWidget *badge = children.last() == button ? children.first() : children.last();
    EXPECT_TRUE(badge->isVisible());
    // The button's top is at 20, so the badge starts at 16. It also reaches 4 pixels past the
    // button's right edge.
    EXPECT_EQ(badge->geometry().top(), 20 - 4);
    EXPECT_EQ(badge->geometry().right(), button->geometry().right() + 4);
    // An existing badge is hidden, not deleted, so the pointer stays good for the check.
    button->setBadgeCount(-1);
    EXPECT_FALSE(badge->isVisible());
}

TEST_F(Buttons, app_button_clicks_on_mouse_down_and_not_when_disabled) {
    AppButton button(QStringLiteral("Go"), QString(), AppButtonVariant::primary, AppButtonSize::medium);
    QSignalSpy clicked(&button, &PaintedButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The press has already clicked, so the release must not add a second click.
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    button.setEnabled(false);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Buttons, app_button_forced_hover_and_disabled_state) {
    AppButton button(QStringLiteral("Tags"), QString(), AppButtonVariant::ghost, AppButtonSize::medium);
    button.setPdfIconName(QStringLiteral("tag"));
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_tag_default"));
    button.setForceHoverState(true);
    EXPECT_TRUE(button.looksHovered());
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_tag_hover"));
    button.setEnabled(false);
    // Disabling stops the hovered look, but the icon name still follows the forced flag. The two
    // are decided separately.
    EXPECT_FALSE(button.looksHovered());
    EXPECT_EQ(button.pdfIconResourceName(),
              QStringLiteral("light_tag_hover")); // forced hover still picks hover
    button.setHovered(true);
    EXPECT_FALSE(button.isHovered()); // entering a disabled button does not count
    button.setActive(true);
    // Active outranks the forced hover, and it does so on a disabled button too.
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_tag_active"));
}

struct IconButtonSizeCase {
    AppIconButtonSize size;
    int side;
    int icon;
};

TEST_F(Buttons, app_icon_button_sizes_are_circles) {
    for (const IconButtonSizeCase &c : {IconButtonSizeCase{AppIconButtonSize::xsmall, 16, 14},
                                        IconButtonSizeCase{AppIconButtonSize::small, 24, 14},
                                        IconButtonSizeCase{AppIconButtonSize::medium, 32, 16},
                                        IconButtonSizeCase{AppIconButtonSize::large, 40, 18}}) {
        AppIconButton button(QStringLiteral("xmark"), QString(), AppIconButtonVariant::ghost, c.size);
        EXPECT_EQ(button.size(), QSize(c.side, c.side));
        EXPECT_EQ(appIconButtonMetrics(c.size).iconSize, c.icon);
    }
    AppIconButton button(QStringLiteral("xmark"), QString(), AppIconButtonVariant::ghost,
                         AppIconButtonSize::medium);
    // A button that already has a size must replace its minimum as well as its current size.
    button.setSize(AppIconButtonSize::large);
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_EQ(button.minimumSize(), QSize(40, 40)); // the old constraint is gone
}

TEST_F(Buttons, app_icon_button_state_icon_rules) {
    AppIconButton button(QString(), QStringLiteral("close"), AppIconButtonVariant::ghost,
                         AppIconButtonSize::medium);
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_close_default"));
    button.setHovered(true);
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_close_hover"));
    button.setActive(true);
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_close_active")); // active wins over hover
    // The button is both hovered and active at this point, so the switch holds back the active
    // icon as well as the hover one.
    button.setDisableHoverIconChange(true);
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_close_default"));
    button.setDisableHoverIconChange(false);
    // Hover and active are still set, and the primary variant ignores both.
    button.setVariant(AppIconButtonVariant::primary);
    EXPECT_EQ(button.pdfIconResourceName(),
              QStringLiteral("light_close_default")); // primary is always default
}

TEST_F(Buttons, disabled_app_icon_button_lets_clicks_through) {
    AppIconButton button(QStringLiteral("xmark"), QString(), AppIconButtonVariant::ghost,
                         AppIconButtonSize::medium);
    button.setHovered(true);
    // Disabling drops the hover that was set and marks the widget transparent for the mouse, so
    // events go to what lies beneath it. Enabling takes the mark away again.
    button.setEnabled(false);
    EXPECT_FALSE(button.isHovered());
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
    button.setEnabled(true);
    EXPECT_FALSE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
}

struct TarvelSizeCase {
    TarvelButtonSize size;
    int height;
    int padding;
};

// An icon alone makes a square of the button's height. With no title and no icon only the padding
// is left: xsmall is 2 * 8 = 16 wide and 22 high. Such an empty button doesn't count as icon only.
TEST_F(Buttons, tarvel_button_icon_only_is_at_least_square_and_empty_is_twice_the_padding) {
    for (const TarvelSizeCase &c :
         {TarvelSizeCase{TarvelButtonSize::xsmall, 22, 8}, TarvelSizeCase{TarvelButtonSize::small, 28, 10},
          TarvelSizeCase{TarvelButtonSize::medium, 32, 12},
          TarvelSizeCase{TarvelButtonSize::large, 40, 16}}) {
        TarvelButton iconOnly(QString(), QStringLiteral("plus"), QString(), TarvelButtonVariant::secondary,
                              c.size);
        EXPECT_TRUE(iconOnly.isIconOnly());
        EXPECT_EQ(iconOnly.sizeHint(), QSize(c.height, c.height));
        TarvelButton empty(QString(), QString(), QString(), TarvelButtonVariant::secondary, c.size);
        EXPECT_FALSE(empty.isIconOnly());
        EXPECT_EQ(empty.sizeHint(), QSize(2 * c.padding, c.height));
    }
}

// The title's width is kept between layout passes; a new title or font is measured again.
TEST_F(Buttons, tarvel_button_width_follows_its_title_and_font) {
    TarvelButton button(QStringLiteral("Save"), QString(), QString(), TarvelButtonVariant::primary,
                        TarvelButtonSize::medium);
    const int saveWidth = button.sizeHint().width();
    button.setTitle(QStringLiteral("Save & Regenerate"));
    const int longerWidth = button.sizeHint().width();
    EXPECT_GT(longerWidth, saveWidth);
    QFont larger = button.font();
    // pixelSize() is -1 for a font sized in points, so the doubling relies on the button's font
    // being set in pixels.
    larger.setPixelSize(2 * larger.pixelSize());
    button.setFont(larger);
    EXPECT_GT(button.sizeHint().width(), longerWidth);
    // The same title as at the start, now in the larger font. A width kept from the first
    // measurement would equal saveWidth and fail here.
    button.setTitle(QStringLiteral("Save"));
    EXPECT_GT(button.sizeHint().width(), saveWidth);
}

TEST_F(Buttons, tarvel_button_clicks_on_release_inside_only_when_enabled) {
    TarvelButton button(QStringLiteral("Delete"), QString(), QString(), TarvelButtonVariant::danger,
                        TarvelButtonSize::large);
    // A known size, so that the default click at the centre is inside and x = 300 is clearly
    // outside.
    button.resize(120, 40);
    QSignalSpy clicked(&button, &PaintedButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mousePress(&button, Qt::LeftButton);
    // Dragging off before letting go cancels the click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(300, 10)); // released outside
    EXPECT_EQ(clicked.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Buttons, tarvel_button_hover_is_cleared_by_enabling_and_picks_icon_names) {
    TarvelButton button(QStringLiteral("Open"), QString(), QStringLiteral("openfolder"),
                        TarvelButtonVariant::ghost, TarvelButtonSize::medium);
    EXPECT_EQ(button.pdfIconCandidates(), QStringList{"light_openfolder_default"});
    button.setHovered(true);
    // The names are in order of preference, with the default icon as the fallback when there is no
    // hover icon. At rest the default is the only candidate.
    EXPECT_EQ(button.pdfIconCandidates(),
              QStringList({"light_openfolder_hover", "light_openfolder_default"}));
    button.setEnabled(false);
    EXPECT_FALSE(button.looksHovered());
    button.setHovered(true); // the pointer is still over it
    EXPECT_FALSE(button.looksHovered());
    button.setEnabled(true);
    // Hover was set again while the button was disabled, and enabling still clears it. Without
    // that the button would light up the moment it is enabled.
    EXPECT_FALSE(button.isHovered()); // resting colours until the pointer enters again
}

TEST_F(Buttons, tarvel_icon_button_hover_ignores_the_enabled_flag) {
    TarvelIconButton button(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                            TarvelIconButtonSize::small);
    EXPECT_EQ(button.size(), QSize(24, 24));
    button.setEnabled(false);
    // Unlike AppButton, this button accepts hover while disabled and shows the hover icon. Clicks
    // are still refused.
    button.setHovered(true);
    EXPECT_EQ(button.pdfIconResourceName(), QStringLiteral("light_close_hover"));
    QSignalSpy clicked(&button, &PaintedButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(tarvelIconButtonMetrics(TarvelIconButtonSize::xsmall).diameter, 16);
    EXPECT_EQ(tarvelIconButtonMetrics(TarvelIconButtonSize::xsmall).iconSize, 14);
}

} // namespace
