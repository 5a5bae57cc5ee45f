/*
 * Drives the General tab's controls with simulated clicks and menu triggers, then checks the
 * effect in the live appSettings, on the row itself and, for most of the settings, in a second
 * settings object from settingsOfNextRun() that stands for a restart. The fixture opens the tab,
 * picks menu options by title and counts notifications, so a test can tell a single post from none
 * or several. The plain TEST cases at the end open no settings screen: they call the rows' static
 * layout and colour functions, or build a picker row by itself.
 */
#include "settingsscreenfixture.h"

#include "design/accentcolors.h"
#include "design/paintedbutton.h"
#include "library/librarynotification.h"
#include "screens/settings/generalsettingstab.h"
#include "screens/settings/settingsaccentcolorrow.h"
#include "screens/settings/settingspickerrow.h"
#include "screens/settings/settingsswitch.h"
#include "screens/settings/settingstogglerow.h"
#include "settings/settingsnotification.h"
#include "support/qtprinters.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

struct GeneralSettingsTabTest : SettingsScreenTest {
    GeneralSettingsTab &tab() {
        openSettings(SettingsTab::general);
        return *page<GeneralSettingsTab>();
    }

    // Counts the posts of `name` on the test's notification center.
    int &countPosts(const QString &name) {
        // operator[] starts a new name at 0. Call this once per name in a test: a second call
        // would register another observer on the same counter.
        int &count = counts[name];
        notifications.observe(name, window.get(), [&count](const Notification &) { ++count; });
        return count;
    }

    // Triggers the action without opening the menu, so no popup is left to catch later input. An
    // unknown title is recorded as a failure, but the calling test goes on.
    static void choose(SettingsPickerRow &row, const QString &title) {
        for (QAction *action : row.menu()->actions())
            if (action->text() == title) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no option " << title.toStdString();
    }

    // Has to keep its values in place as it grows: countPosts hands out references to them and its
    // observers capture the same references. std::map does so; a hash that moves its values on
    // growth would leave them dangling.
    std::map<QString, int> counts;
};

// Finds a swatch by its accessible name, which holds the accent's raw value. Null when the row
// shows no such accent, so callers check it before clicking where they can.
QWidget *swatch(SettingsAccentColorRow &row, AppAccentColor accent) {
    for (QWidget *swatch : row.swatches())
        if (swatch->accessibleName() == appAccentColorRawValues.text(accent))
            return swatch;
    return nullptr;
}

} // namespace

TEST_F(GeneralSettingsTabTest, the_color_scheme_is_written_at_once_and_read_by_the_next_run) {
    // The row starts at System, so Dark comes first and System last: that way all three choices
    // are real changes.
    const struct {
        const char *option;
        AppearanceMode mode;
        const char *stored;
    } cases[] = {{"Dark", AppearanceMode::dark, "dark"},
                 {"Light", AppearanceMode::light, "light"},
                 {"System", AppearanceMode::system, "system"}};
    SettingsPickerRow &row = *tab().colorSchemeRow();
    EXPECT_EQ(row.currentText(), QStringLiteral("System"));
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.option);
        choose(row, QString::fromUtf8(entry.option));
        EXPECT_EQ(appSettings->appearanceMode.get(), entry.mode);
        EXPECT_EQ(defaults->string(QStringLiteral("app.appearance.mode")), QString::fromUtf8(entry.stored));
        EXPECT_EQ(row.currentText(), QString::fromUtf8(entry.option));
        EXPECT_EQ(settingsOfNextRun()->appearanceMode.get(), entry.mode);
    }
    // The menu's own order, System first, differs from the order in which the cases were chosen.
    QStringList options;
    for (QAction *action : row.menu()->actions())
        options.append(action->text());
    EXPECT_EQ(options, (QStringList{"System", "Light", "Dark"}));
}

TEST_F(GeneralSettingsTabTest, a_swatch_click_sets_the_accent_and_announces_it_also_when_it_is_already_chosen) {
    SettingsAccentColorRow &row = *tab().accentColorRow();
    int &announcements = countPosts(SettingsNotification::appearanceDidChange);
    // The second violet clicks the swatch that is already selected and must still post; the last
    // entry goes back to the default. Three clicks therefore give three posts.
    for (const AppAccentColor accent : {AppAccentColor::violet, AppAccentColor::violet, AppAccentColor::defaultColor}) {
        QWidget *button = swatch(row, accent);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(appSettings->accentColor.get(), accent);
        EXPECT_EQ(row.selection(), accent);
        EXPECT_EQ(settingsOfNextRun()->accentColor.get(), accent);
    }
    EXPECT_EQ(announcements, 3);
}

TEST_F(GeneralSettingsTabTest, a_click_in_a_swatch_corner_misses_it) {
    SettingsAccentColorRow &row = *tab().accentColorRow();
    // The point lies inside the widget's rectangle, and the event is sent straight to the swatch,
    // so the swatch itself has to turn it down. The accent then stays at its initial default.
    QTest::mouseClick(swatch(row, AppAccentColor::red), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(appSettings->accentColor.get(), AppAccentColor::defaultColor);
}

TEST_F(GeneralSettingsTabTest, turning_item_counts_off_writes_false_and_tells_the_sidebar_once) {
    SettingsToggleRow &row = *tab().itemCountsRow();
    int &announcements = countPosts(SettingsNotification::sidebarSettingsDidChange);
    EXPECT_TRUE(row.isOn());
    QTest::mouseClick(row.switchControl(), Qt::LeftButton);
    EXPECT_FALSE(appSettings->showSidebarCounts.get());
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(settingsOfNextRun()->showSidebarCounts.get());
    // Changes the setting directly, not through the switch, so the row can only follow by
    // observing it.
    appSettings->showSidebarCounts.set(true);
    EXPECT_TRUE(row.isOn()) << "the row follows a change made elsewhere";
}

TEST_F(GeneralSettingsTabTest, no_control_of_the_tab_touches_the_library_settings) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs"), LibraryColor::teal));
    const QString settingsFile = QDir(library.path.toLocalFile()).filePath(QStringLiteral("settings.json"));
    // Taken before the tab is built, so a write caused by merely showing the tab would be noticed
    // too.
    const QDateTime before = QFileInfo(settingsFile).lastModified();
    int &saves = countPosts(LibraryNotification::librarySettingsDidChange);
    GeneralSettingsTab &general = tab();
    choose(*general.colorSchemeRow(), QStringLiteral("Dark"));
    QTest::mouseClick(swatch(*general.accentColorRow(), AppAccentColor::pink), Qt::LeftButton);
    QTest::mouseClick(general.itemCountsRow()->switchControl(), Qt::LeftButton);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(QFileInfo(settingsFile).lastModified(), before);
}

// displayedOptions puts the default first, drops its repeats and leaves yellow out; swatchRows
// then splits the result in two, with the odd swatch in the first row. The 17 options of "every
// case" lose yellow and give 8 + 8; the 14 of "fifteen shown" gain the default and give 8 + 7.
TEST(SettingsAccentColorRow, default_comes_first_once_and_yellow_never) {
    using A = AppAccentColor;
    const struct {
        const char *name;
        QList<A> options;
        QList<A> firstRow;
        QList<A> secondRow;
    } cases[] = {
        {"without default", {A::red, A::blue}, {A::defaultColor, A::red}, {A::blue}},
        {"default twice", {A::defaultColor, A::red, A::defaultColor}, {A::defaultColor}, {A::red}},
        {"only yellow", {A::yellow}, {A::defaultColor}, {}},
        {"every case",
         {A::defaultColor, A::red, A::orange, A::amber, A::yellow, A::lime, A::green, A::emerald, A::teal, A::cyan,
          A::sky, A::blue, A::indigo, A::violet, A::purple, A::fuchsia, A::pink},
         {A::defaultColor, A::red, A::orange, A::amber, A::lime, A::green, A::emerald, A::teal},
         {A::cyan, A::sky, A::blue, A::indigo, A::violet, A::purple, A::fuchsia, A::pink}},
        {"fifteen shown", {A::red, A::orange, A::amber, A::lime, A::green, A::emerald, A::teal, A::cyan, A::sky,
                           A::blue, A::indigo, A::violet, A::purple, A::fuchsia},
         {A::defaultColor, A::red, A::orange, A::amber, A::lime, A::green, A::emerald, A::teal},
         {A::cyan, A::sky, A::blue, A::indigo, A::violet, A::purple, A::fuchsia}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto rows = SettingsAccentColorRow::swatchRows(SettingsAccentColorRow::displayedOptions(entry.options));
        // Two rows come back even when the second is empty, as in "only yellow". The assertion
        // stops the test before rows[1] could be read out of range.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], entry.firstRow);
        EXPECT_EQ(rows[1], entry.secondRow);
    }
}

TEST(SettingsAccentColorRow, named_swatches_take_the_light_or_dark_accent_and_default_keeps_the_primary_colour) {
    // The second argument picks between two shades of one accent: red gives #F87171 for true and
    // #DC2626 for false.
    EXPECT_EQ(SettingsAccentColorRow::swatchColor(AppAccentColor::red, true), QColor(QStringLiteral("#F87171")));
    EXPECT_EQ(SettingsAccentColorRow::swatchColor(AppAccentColor::red, false), QColor(QStringLiteral("#DC2626")));
    EXPECT_EQ(SettingsAccentColorRow::swatchColor(AppAccentColor::pink, false), QColor(QStringLiteral("#DB2777")));
    // A switch is tinted lime while no accent is chosen, but the default swatch must not look like
    // the lime one.
    EXPECT_NE(SettingsAccentColorRow::swatchColor(AppAccentColor::defaultColor, true), accentColor(true, AppAccentColor::lime));
}

TEST(SettingsToggleRow, the_switch_takes_the_accent_and_lime_while_none_is_chosen) {
    EXPECT_EQ(SettingsToggleRow::tint(AppAccentColor::defaultColor, true), QColor(QStringLiteral("#A3E635")));
    EXPECT_EQ(SettingsToggleRow::tint(AppAccentColor::defaultColor, false), QColor(QStringLiteral("#65A30D")));
    EXPECT_EQ(SettingsToggleRow::tint(AppAccentColor::blue, true), QColor(QStringLiteral("#60A5FA")));
}

TEST(SettingsPickerRow, shows_a_choice_outside_its_options_and_reports_the_current_option_again) {
    SettingsPickerRow row(QStringLiteral("Max width"), {QStringLiteral("1920px"), QStringLiteral("2048px")});
    // The text need not be one of the options: it is shown as given, and the menu keeps its two
    // entries.
    row.setCurrentText(QStringLiteral("4096px"));
    EXPECT_EQ(row.currentText(), QStringLiteral("4096px"));
    EXPECT_EQ(row.menu()->actions().size(), 2);
    QList<int> chosen;
    QObject::connect(&row, &SettingsPickerRow::chosen, [&chosen](int index) { chosen.append(index); });
    row.menu()->actions()[1]->trigger();
    // Index 1 is already current by now, yet the signal must fire again, hence {1, 1}.
    row.menu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, (QList<int>{1, 1}));
}
