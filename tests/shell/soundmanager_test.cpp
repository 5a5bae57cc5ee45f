/*
 * Checks which sound each event starts, at what volume, and which switches keep it silent. The
 * manager reads the settings at each play and passes a name and a volume to an AlertSounds; here
 * that is a recorder, so these tests need no audio. The tests at the end use the bundled sounds
 * themselves.
 */
#include "shell/bundledalertsounds.h"
#include "shell/soundmanager.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

using namespace tarvel;

namespace {

// Records each sound started, as "<name> <volume>".
class RecordingAlertSounds final : public AlertSounds {
public:
    // Reports success each time, as if the sound had started. The volume is written in its
    // shortest form, so 0.5 becomes "Funk 0.5" and zero becomes "Funk 0".
    bool restart(const QString &name, float volume) override {
        started.append(name + QLatin1Char(' ') + QString::number(volume));
        return true;
    }
    QStringList started;
};

// The defaults live in a temporary folder, so each test starts from unset values and leaves the
// user's own settings alone. Each member is built from the ones above it, so the order has to
// stay.
struct SoundManagerTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    AppSettings settings{defaults};
    RecordingAlertSounds sounds;
    SoundManager manager{settings, sounds};
};

// The order counts: the expected list in the first test and the array of switches further down
// follow it entry by entry.
constexpr SoundEvent allEvents[] = {SoundEvent::importComplete, SoundEvent::trashItem, SoundEvent::copySuccess,
                                    SoundEvent::dragDrop, SoundEvent::processComplete};

TEST_F(SoundManagerTest, the_trash_blows_and_every_other_event_plays_funk_at_the_set_volume) {
    settings.soundsVolume.set(0.5);
    for (const SoundEvent event : allEvents)
        manager.play(event);
    EXPECT_EQ(sounds.started, (QStringList{QStringLiteral("Funk 0.5"), QStringLiteral("Blow 0.5"),
                                           QStringLiteral("Funk 0.5"), QStringLiteral("Funk 0.5"),
                                           QStringLiteral("Funk 0.5")}));
}

TEST_F(SoundManagerTest, the_master_switch_silences_every_event_whatever_their_own_switches) {
    settings.soundsEnabled.set(false);
    for (const SoundEvent event : allEvents)
        manager.play(event);
    EXPECT_TRUE(sounds.started.isEmpty());
}

// Each event's own switch silences that event alone.
TEST_F(SoundManagerTest, an_event_switch_silences_only_its_event) {
    // Must stay in step with allEvents, since one index picks both the switch and its event.
    SettingValue<bool> *switches[] = {&settings.soundImportComplete, &settings.soundTrashItem,
                                      &settings.soundCopySuccess, &settings.soundDragDrop,
                                      &settings.soundProcessComplete};
    for (size_t off = 0; off < std::size(allEvents); ++off) {
        SCOPED_TRACE(off);
        // All switches go back on first, or the one turned off in the round before would silence a
        // second event.
        for (SettingValue<bool> *eventSwitch : switches)
            eventSwitch->set(true);
        switches[off]->set(false);
        sounds.started.clear();
        for (const SoundEvent event : allEvents)
            manager.play(event);
        // Five events less one. With the trash switch off, for example, four Funk entries remain.
        EXPECT_EQ(sounds.started.size(), 4) << "only the silenced event is missing";
    }
}

// Zero volume is not treated as a switch: the sound is still started, only the master switch and
// the event's own switch prevent that.
TEST_F(SoundManagerTest, a_volume_of_zero_still_starts_the_sound_at_zero) {
    settings.soundsVolume.set(0.0);
    manager.play(SoundEvent::dragDrop);
    EXPECT_EQ(sounds.started, QStringList{QStringLiteral("Funk 0")});
}

TEST(BundledAlertSounds, both_sounds_are_compiled_in_and_other_names_are_not) {
    EXPECT_TRUE(BundledAlertSounds::exists(QStringLiteral("Funk")));
    EXPECT_TRUE(BundledAlertSounds::exists(QStringLiteral("Blow")));
    EXPECT_FALSE(BundledAlertSounds::exists(QStringLiteral("Basso")));
    // A name that is a path to somewhere else, or empty, must not pass for a sound.
    EXPECT_FALSE(BundledAlertSounds::exists(QStringLiteral("../design")));
    EXPECT_FALSE(BundledAlertSounds::exists(QString()));
}

// The tests run without a sound device: playing, and playing again while the first may still sound,
// returns at once and reports nothing.
TEST(BundledAlertSounds, playing_without_a_sound_device_is_silent_and_quick) {
    BundledAlertSounds sounds;
    EXPECT_TRUE(sounds.restart(QStringLiteral("Funk"), 1.0f));
    EXPECT_TRUE(sounds.restart(QStringLiteral("Funk"), 0.0f));
    EXPECT_TRUE(sounds.restart(QStringLiteral("Blow"), 0.5f));
    // The result tells whether the name is a bundled sound, not whether anything was heard: it is
    // true for Funk and Blow even with no device.
    EXPECT_FALSE(sounds.restart(QStringLiteral("Basso"), 1.0f));
}

} // namespace
