#include "settingsscreenfixture.h"

#include <QDir>
#include <QFileInfo>

using namespace tarvel;
using namespace tarvel::test;

namespace {
struct SettingsLookTest : SettingsScreenTest {};
} // namespace

// Sheets for a person to look at (build/tests/shots/settings-*.png): every tab in light and dark, with no
// library open and with a library whose name runs long.
TEST_F(SettingsLookTest, every_tab_is_drawn_in_light_and_dark_with_and_without_a_library) {
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        panel->tearDown();
        openSettings(tab);
        lookAt(QStringLiteral("settings-%1-nolibrary").arg(settingsTabTitles.text(tab).section(QLatin1Char(' '), 0, 0)));
    }
    ASSERT_NO_FATAL_FAILURE(openLibrary(
        QStringLiteral("Brand references for the spring campaign and everything after it"), LibraryColor::violet));
    createLibrary(QStringLiteral("Moodboards"));
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        panel->tearDown();
        openSettings(tab);
        lookAt(QStringLiteral("settings-%1").arg(settingsTabTitles.text(tab).section(QLatin1Char(' '), 0, 0)));
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots/settings-General-dark.png"))));
}
