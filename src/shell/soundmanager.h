#pragma once

#include "library/soundplayer.h"

#include <QString>

namespace tarvel {

class AlertSounds;
class AppSettings;

// Marks five moments with a short sound (SoundEvent): "Blow" when assets go to the trash, "Funk" for
// every other event. Whether an event is heard follows the settings: the master switch, the event's own
// switch and the volume, read each time, so a change in the settings counts at once.
//
// The application passes SoundManager::shared() wherever a SoundPlayer is asked for (the library
// manager's import services, the grid, the sidebar); tests make their own over recording sounds.
//
// A main-thread object.
class SoundManager final : public SoundPlayer {
public:
    // The application's manager, over the shared settings and the sounds compiled into the program.
    static SoundManager &shared();

    // Both must outlive the manager.
    SoundManager(AppSettings &settings, AlertSounds &sounds);

    // Returns at once; the sound plays on its own. A sound that is missing is skipped silently.
    void play(SoundEvent event) override;

    // The name of the sound that marks `event`.
    static QString soundName(SoundEvent event);

private:
    bool isEnabled(SoundEvent event) const;

    AppSettings &m_settings;
    AlertSounds &m_sounds;
};

} // namespace tarvel
