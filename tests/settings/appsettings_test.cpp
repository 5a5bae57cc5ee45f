#include "settings/appsettings.h"
#include "platform/userdefaults.h"
#include "support/qtprinters.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> openDefaults() {
        return std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/Tarvel/Tarvel.conf")));
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = openDefaults();
};

} // namespace

TEST_F(AppSettingsTest, a_first_launch_reads_every_registered_default_and_stores_nothing) {
    AppSettings settings(*defaults);
    EXPECT_TRUE(settings.soundsEnabled.get());
    EXPECT_EQ(settings.soundsVolume.get(), 1.0);
    EXPECT_TRUE(settings.soundImportComplete.get());
    EXPECT_TRUE(settings.soundProcessComplete.get());
    EXPECT_FALSE(settings.resizeOnImport.get());
    EXPECT_EQ(settings.maxImportWidth.get(), MaxImportWidth::w1920);

    EXPECT_TRUE(defaults->allKeys().isEmpty());
    // The defaults are registered, so readers of the user defaults themselves see them too.
    EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("1920"));
    EXPECT_EQ(defaults->number(QStringLiteral("app.sounds.volume")), 1.0);
}

TEST_F(AppSettingsTest, stored_values_are_read_at_creation) {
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
    for (const char *stored : {"1920", "2049", "w2048", " 2048", "", "wide"}) {
        SCOPED_TRACE(stored);
        defaults->set(QStringLiteral("app.import.maxImportWidth"), stored);
        AppSettings settings(*defaults);
        EXPECT_EQ(settings.maxImportWidth.get(), MaxImportWidth::w1920);
    }
}

TEST_F(AppSettingsTest, every_assignment_is_written_at_once_and_read_by_the_next_launch) {
    {
        AppSettings settings(*defaults);
        settings.resizeOnImport.set(true);
        settings.maxImportWidth.set(MaxImportWidth::w2048);
        settings.soundsVolume.set(0.0);
        settings.soundImportComplete.set(false);
        EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("2048"));
    }
    defaults.reset(); // flushes the file
    defaults = openDefaults();
    AppSettings relaunched(*defaults);
    EXPECT_TRUE(relaunched.resizeOnImport.get());
    EXPECT_EQ(relaunched.maxImportWidth.get(), MaxImportWidth::w2048);
    EXPECT_EQ(relaunched.soundsVolume.get(), 0.0);
    EXPECT_FALSE(relaunched.soundImportComplete.get());

    relaunched.maxImportWidth.set(MaxImportWidth::w1920);
    EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QStringLiteral("1920"));
}

TEST_F(AppSettingsTest, assigning_the_value_already_held_still_writes_it_and_tells_observers) {
    AppSettings settings(*defaults);
    QObject owner;
    QList<bool> published;
    settings.resizeOnImport.observe(&owner, [&published](const bool &value) { published.append(value); });

    settings.resizeOnImport.set(false);
    settings.resizeOnImport.set(true);
    EXPECT_EQ(published, QList<bool>({false, true}));
    EXPECT_EQ(defaults->allKeys(), QStringList({QStringLiteral("app.import.resizeOnImport")}));
}

TEST(MaxImportWidthTest, each_case_has_its_text_and_pixel_width) {
    EXPECT_EQ(rawValue(MaxImportWidth::w1920), QStringLiteral("1920"));
    EXPECT_EQ(rawValue(MaxImportWidth::w2048), QStringLiteral("2048"));
    EXPECT_EQ(pixelWidth(MaxImportWidth::w1920), 1920);
    EXPECT_EQ(pixelWidth(MaxImportWidth::w2048), 2048);
}
