/*
 * Checks how the light or dark look is decided. A mode of light or dark wins outright; the system
 * mode takes the desktop's stated preference and, without one, the application palette. Settings
 * feed the mode and the accent, and each real change of the look is signalled once. The tests of
 * the look build their own Appearance instead of using the shared one, so no mode carries over
 * from one to the next.
 */
#include "design/appearance.h"

#include "design/desktopcolorscheme.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

TEST(Appearance, mode_decides_unless_it_follows_the_desktop) {
    Appearance appearance(nullptr);
    appearance.setDesktopPrefersDark(true);
    EXPECT_TRUE(appearance.isDark()); // system follows the desktop
    appearance.setMode(AppearanceMode::light);
    EXPECT_FALSE(appearance.isDark());
    appearance.setMode(AppearanceMode::dark);
    appearance.setDesktopPrefersDark(false);
    EXPECT_TRUE(appearance.isDark());
}

TEST(Appearance, signals_each_change_of_the_look_once) {
    Appearance appearance(nullptr);
    appearance.setMode(AppearanceMode::light);
    // The spy starts after the first setMode, so only later changes count. Setting light again
    // changes nothing and must stay silent.
    QSignalSpy changed(&appearance, &Appearance::changed);
    appearance.setMode(AppearanceMode::light);
    EXPECT_EQ(changed.count(), 0);
    appearance.setMode(AppearanceMode::dark);
    EXPECT_EQ(changed.count(), 1);
    appearance.setAccent(AppAccentColor::pink);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(appearance.look().accent, AppAccentColor::pink);
}

TEST(Appearance, follows_the_settings) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    defaults.set(QStringLiteral("app.appearance.mode"), "dark");
    defaults.set(QStringLiteral("app.appearance.accentColor"), "Teal"); // not a case: default
    AppSettings settings(defaults);
    Appearance appearance(nullptr);
    // Takes over the values already stored, then keeps tracking: the sets below show in the look
    // without an event loop pass.
    appearance.follow(settings);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(appearance.accent(), AppAccentColor::defaultColor);

    settings.appearanceMode.set(AppearanceMode::light);
    settings.accentColor.set(AppAccentColor::teal);
    EXPECT_FALSE(appearance.isDark());
    EXPECT_EQ(appearance.accent(), AppAccentColor::teal);
}

TEST(Appearance, without_a_portal_answer_the_desktop_palette_decides) {
    const QPalette original = QGuiApplication::palette();
    // QPalette derives its other roles from this one dark grey.
    QGuiApplication::setPalette(QPalette(QColor(0x20, 0x20, 0x20)));
    Appearance appearance(nullptr);
    // The application palette is put back before the check, so a dark result can only come from
    // what the constructor read.
    QGuiApplication::setPalette(original);
    EXPECT_TRUE(appearance.isDark());
    appearance.setDesktopPrefersDark(false); // the portal, once it answers, wins
    EXPECT_FALSE(appearance.isDark());
    // Withdrawing the preference brings the palette's dark answer back into force.
    appearance.setDesktopPrefersDark(std::nullopt);
    EXPECT_TRUE(appearance.isDark());
}

TEST(Appearance, portal_values_map_to_a_preference) {
    EXPECT_EQ(DesktopColorScheme::prefersDarkFromPortalValue(1u), std::optional<bool>(true));
    EXPECT_EQ(DesktopColorScheme::prefersDarkFromPortalValue(2u), std::optional<bool>(false));
    EXPECT_EQ(DesktopColorScheme::prefersDarkFromPortalValue(0u), std::nullopt);
    // D-Bus may deliver the number wrapped in a further variant, which has to be unwrapped first.
    EXPECT_EQ(DesktopColorScheme::prefersDarkFromPortalValue(QVariant::fromValue(QDBusVariant(1u))),
              std::optional<bool>(true));
    EXPECT_EQ(DesktopColorScheme::prefersDarkFromPortalValue(QVariant()), std::nullopt);
}

TEST(Appearance, palette_follows_the_look) {
    const QPalette light = Appearance::palette({false, AppAccentColor::defaultColor, nullptr});
    const QPalette dark = Appearance::palette({true, AppAccentColor::defaultColor, nullptr});
    EXPECT_NE(light.color(QPalette::Window), dark.color(QPalette::Window));
}

} // namespace
