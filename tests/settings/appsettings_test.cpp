/*
 * Exercises AppSettings on top of a UserDefaults whose file lives in a temporary folder. Building
 * an AppSettings plays a launch: tests put values into the defaults first and then read the
 * fields, or set fields and look at the stored keys. A second AppSettings on the same defaults
 * plays the next launch, and one test also closes and reopens the file. The announcement tests
 * pass their own NotificationCenter and record which assignments post to it.
 */
#include "settings/appsettings.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "settings/settingsnotification.h"
#include "support/qtprinters.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tarvel;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> openDefaults() {
        return std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/Tarvel/Tarvel.conf")));
    }

    // Must stay above defaults: openDefaults reads dir in the initializer of defaults, and
    // destruction in reverse order closes the UserDefaults before the folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = openDefaults();
};

} // namespace

TEST_F(AppSettingsTest, a_first_launch_reads_every_registered_default_and_stores_only_the_glass_switch) {
    AppSettings settings(*defaults);
    EXPECT_TRUE(settings.soundsEnabled.get());
    EXPECT_EQ(settings.soundsVolume.get(), 1.0);
    EXPECT_TRUE(settings.soundImportComplete.get());
    EXPECT_TRUE(settings.soundProcessComplete.get());
    EXPECT_FALSE(settings.resizeOnImport.get());
    EXPECT_EQ(settings.maxImportWidth.get(), MaxImportWidth::w1920);

    // allKeys lists stored keys and leaves registered defaults out, whereas string and number fall
    // back to them; the two kinds of check together show that the defaults were registered and not
    // written.
    EXPECT_EQ(defaults->allKeys(), QStringList({QStringLiteral("app.appearance.useGlassControls")}));
    // The defaults are registered, so readers of the user defaults themselves see them too.
    EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("1920"));
    EXPECT_EQ(defaults->number(QStringLiteral("app.sounds.volume")), 1.0);
}

TEST_F(AppSettingsTest, stored_values_are_read_at_creation) {
    // The stored values differ from the registered defaults, so reading them back proves that
    // storage was used; soundImportComplete has no stored value and keeps its default of true.
    defaults->set(QStringLiteral("app.sounds.enabled"), false);
    defaults->set(QStringLiteral("app.sounds.volume"), 0.25);
    defaults->set(QStringLiteral("app.sounds.processComplete"), false);
    defaults->set(QStringLiteral("app.import.resizeOnImport"), true);
    defaults->set(QStringLiteral("app.import.maxImportWidth"), "2048");

    AppSettings settings(*defaults);
    EXPECT_FALSE(settings.soundsEnabled.get());
    EXPECT_EQ(settings.soundsVolume.get(), 0.25);
    EXPECT_TRUE(settings.soundImportComplete.get());
    EXPECT_FALSE(settings.soundProcessComplete.get());
    EXPECT_TRUE(settings.resizeOnImport.get());
    EXPECT_EQ(settings.maxImportWidth.get(), MaxImportWidth::w2048);
}

TEST_F(AppSettingsTest, a_stored_width_other_than_the_two_texts_reads_as_1920) {
    // Reading takes an exact match: the enumerator's spelling w2048 and a 2048 with a leading
    // blank are both rejected, and there is no rounding to the nearest width, so 2049 gives 1920
    // as well.
    for (const char *stored : {"1920", "2049", "w2048", " 2048", "", "wide"}) {
        SCOPED_TRACE(stored);
        defaults->set(QStringLiteral("app.import.maxImportWidth"), stored);
        AppSettings settings(*defaults);
        EXPECT_EQ(settings.maxImportWidth.get(), MaxImportWidth::w1920);
    }
}

TEST_F(AppSettingsTest, every_assignment_is_written_at_once_and_read_by_the_next_launch) {
    {
        // The inner block ends these settings before the defaults they were given are destroyed
        // below.
        AppSettings settings(*defaults);
        settings.resizeOnImport.set(true);
        settings.maxImportWidth.set(MaxImportWidth::w2048);
        settings.soundsVolume.set(0.0);
        settings.soundImportComplete.set(false);
        EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("2048"));
    }
    // The old object has to go first: a plain assignment from openDefaults would build the new one
    // on the file while the old one still existed, before its flush.
    defaults.reset(); // flushes the file
    defaults = openDefaults();
    AppSettings relaunched(*defaults);
    EXPECT_TRUE(relaunched.resizeOnImport.get());
    EXPECT_EQ(relaunched.maxImportWidth.get(), MaxImportWidth::w2048);
    // Zero differs from the default of 1.0, so this also shows that a stored 0.0 is not taken for
    // a missing value.
    EXPECT_EQ(relaunched.soundsVolume.get(), 0.0);
    EXPECT_FALSE(relaunched.soundImportComplete.get());

    relaunched.maxImportWidth.set(MaxImportWidth::w1920);
    EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("1920"));
}

TEST_F(AppSettingsTest, assigning_the_value_already_held_still_writes_it_and_tells_observers) {
    AppSettings settings(*defaults);
    QObject owner;
    QList<bool> published;
    // Observing does not deliver the current value: the list starts with the first assignment,
    // which sets false over the default false and is published nevertheless.
    settings.resizeOnImport.observe(&owner, [&published](const bool &value) { published.append(value); });

    settings.resizeOnImport.set(false);
    settings.resizeOnImport.set(true);
    EXPECT_EQ(published, QList<bool>({false, true}));
    EXPECT_EQ(defaults->allKeys(), QStringList({QStringLiteral("app.appearance.useGlassControls"),
                                                QStringLiteral("app.import.resizeOnImport")}));
}

TEST_F(AppSettingsTest, a_first_launch_gives_every_preference_its_registered_default) {
    AppSettings settings(*defaults);
    EXPECT_EQ(settings.appearanceMode.get(), AppearanceMode::system);
    EXPECT_EQ(settings.accentColor.get(), AppAccentColor::defaultColor);
    EXPECT_TRUE(settings.showSidebarCounts.get());
    EXPECT_TRUE(settings.useGlassControls.get());
    EXPECT_TRUE(settings.soundTrashItem.get());
    EXPECT_TRUE(settings.soundCopySuccess.get());
    EXPECT_TRUE(settings.soundDragDrop.get());
    EXPECT_FALSE(settings.extensionBannerDismissed.get());
    EXPECT_FALSE(settings.modelDownloadBannerDismissed.get());
    EXPECT_EQ(settings.updateBannerDismissedVersion.get(), std::nullopt);
    EXPECT_TRUE(settings.webCaptureInAppURLCaptureEnabled.get());
    EXPECT_FALSE(settings.webCaptureFullPageEnabled.get());
    EXPECT_FALSE(settings.webCaptureSiteAdaptersEnabled.get());
    // Only the glass controls' switch is written at creation.
    EXPECT_EQ(defaults->allKeys(), QStringList({QStringLiteral("app.appearance.useGlassControls")}));
    EXPECT_EQ(defaults->string(QStringLiteral("app.appearance.mode")), QStringLiteral("system"));
    // This key has no registered default, so the lookup gives nullopt, unlike the mode above,
    // whose default text is returned although it is not stored.
    EXPECT_EQ(defaults->string(QStringLiteral("app.update.bannerDismissedVersion")), std::nullopt);
}

TEST_F(AppSettingsTest, stored_glass_controls_off_reads_on_at_the_next_launch_and_is_stored_on_again) {
    defaults->set(QStringLiteral("app.appearance.useGlassControls"), false);
    AppSettings settings(*defaults);
    EXPECT_TRUE(settings.useGlassControls.get());
    // Creating the settings replaces the stored false, so turning the glass controls off does not
    // survive a launch.
    EXPECT_TRUE(defaults->boolean(QStringLiteral("app.appearance.useGlassControls")));
}

TEST_F(AppSettingsTest, stored_appearance_texts_name_a_case_exactly_or_fall_back) {
    // The match is case-sensitive: Dark reads as system and Teal as defaultColor. The text default
    // is a valid accent name that yields the same case as the fallback.
    const struct {
        const char *mode;
        AppearanceMode expectedMode;
        const char *accent;
        AppAccentColor expectedAccent;
    } cases[] = {
        {"dark", AppearanceMode::dark, "teal", AppAccentColor::teal},
        {"light", AppearanceMode::light, "default", AppAccentColor::defaultColor},
        {"Dark", AppearanceMode::system, "Teal", AppAccentColor::defaultColor},
        {"", AppearanceMode::system, "magenta", AppAccentColor::defaultColor},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        defaults->set(QStringLiteral("app.appearance.mode"), c.mode);
        defaults->set(QStringLiteral("app.appearance.accentColor"), c.accent);
        AppSettings settings(*defaults);
        EXPECT_EQ(settings.appearanceMode.get(), c.expectedMode);
        EXPECT_EQ(settings.accentColor.get(), c.expectedAccent);
    }
}

TEST_F(AppSettingsTest, the_dismissed_update_version_is_kept_and_assigning_none_removes_the_key) {
    {
        AppSettings settings(*defaults);
        settings.updateBannerDismissedVersion.set(QStringLiteral("2.1.0"));
        EXPECT_EQ(defaults->string(QStringLiteral("app.update.bannerDismissedVersion")), QStringLiteral("2.1.0"));
    }
    AppSettings relaunched(*defaults);
    EXPECT_EQ(relaunched.updateBannerDismissedVersion.get(), QStringLiteral("2.1.0"));
    relaunched.updateBannerDismissedVersion.set(std::nullopt);
    EXPECT_EQ(relaunched.updateBannerDismissedVersion.get(), std::nullopt);
    // None is stored as the absence of the key, not as an empty text, so the next launch reads
    // nullopt again.
    EXPECT_FALSE(defaults->allKeys().contains(QStringLiteral("app.update.bannerDismissedVersion")));
}

// Each preference that announces its assignments, with an assignment that does not change its value.
struct AnnouncedPreference {
    const char *name;
    QString notification;
    QString key;
    // Sets the registered default, which is what a new AppSettings on an empty file holds, so the
    // assignment changes no value.
    std::function<void(AppSettings &)> assignCurrentValue;
};

// AppSettingsTest already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AppSettingsAnnouncementTest : public AppSettingsTest,
                                    public ::testing::WithParamInterface<AnnouncedPreference> {};

TEST_P(AppSettingsAnnouncementTest, every_assignment_writes_its_key_and_posts_also_when_nothing_changes) {
    NotificationCenter center;
    AppSettings settings(*defaults, center);
    QObject owner;
    QStringList posted;
    // Observing all three names, not just the expected one, makes a stray notification show up as
    // an extra entry in posted.
    for (const QString &name :
         {SettingsNotification::appearanceDidChange, SettingsNotification::sidebarSettingsDidChange,
          SettingsNotification::glassControlsSettingDidChange}) {
        center.observe(name, &owner, [&posted](const Notification &note) {
            EXPECT_EQ(note.object, nullptr);
            EXPECT_TRUE(note.userInfo.isEmpty());
            posted.append(note.name);
        });
    }
    // Creating the settings has already stored the glass switch, so without this removal the final
    // key check would pass for it even if the assignment wrote nothing.
    defaults->remove(GetParam().key);

    GetParam().assignCurrentValue(settings);
    GetParam().assignCurrentValue(settings);
    EXPECT_EQ(posted, QStringList({GetParam().notification, GetParam().notification}));
    EXPECT_TRUE(defaults->allKeys().contains(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, AppSettingsAnnouncementTest,
    ::testing::Values(
        AnnouncedPreference{"accent", SettingsNotification::appearanceDidChange,
                            QStringLiteral("app.appearance.accentColor"),
                            [](AppSettings &s) { s.accentColor.set(AppAccentColor::defaultColor); }},
        AnnouncedPreference{"counts", SettingsNotification::sidebarSettingsDidChange,
                            QStringLiteral("app.sidebar.showCounts"),
                            [](AppSettings &s) { s.showSidebarCounts.set(true); }},
        AnnouncedPreference{"glass", SettingsNotification::glassControlsSettingDidChange,
                            QStringLiteral("app.appearance.useGlassControls"),
                            [](AppSettings &s) { s.useGlassControls.set(true); }}),
    [](const ::testing::TestParamInfo<AnnouncedPreference> &info) { return std::string(info.param.name); });

TEST_F(AppSettingsTest, other_preferences_post_nothing) {
    NotificationCenter center;
    AppSettings settings(*defaults, center);
    QObject owner;
    int posted = 0;
    for (const QString &name :
         {SettingsNotification::appearanceDidChange, SettingsNotification::sidebarSettingsDidChange,
          SettingsNotification::glassControlsSettingDidChange})
        center.observe(name, &owner, [&posted](const Notification &) { ++posted; });
    // These three assignments do change the values, and still nothing is posted. Even the
    // appearance mode is silent, although assigning the accent colour posts appearanceDidChange.
    settings.appearanceMode.set(AppearanceMode::dark);
    settings.soundsEnabled.set(false);
    settings.extensionBannerDismissed.set(true);
    EXPECT_EQ(posted, 0);
}

// The text from rawValue is what the defaults store, so changing it would make widths saved
// earlier read as the 1920 fallback.
TEST(MaxImportWidthTest, each_case_has_its_text_and_pixel_width) {
    EXPECT_EQ(rawValue(MaxImportWidth::w1920), QStringLiteral("1920"));
    EXPECT_EQ(rawValue(MaxImportWidth::w2048), QStringLiteral("2048"));
    EXPECT_EQ(pixelWidth(MaxImportWidth::w1920), 1920);
    EXPECT_EQ(pixelWidth(MaxImportWidth::w2048), 2048);
}
