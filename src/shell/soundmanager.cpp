// Which sound marks which event, and whether the user wants to hear it.

#include "shell/soundmanager.h"

#include "shell/bundledalertsounds.h"
#include "settings/appsettings.h"

namespace tarvel {

// Both objects are made on the first call and never deleted, so the manager's reference to the
// sounds still holds while static objects are torn down at exit.
SoundManager &SoundManager::shared() {
    static BundledAlertSounds *sounds = new BundledAlertSounds;
    static SoundManager *manager = new SoundManager(AppSettings::shared(), *sounds);
    return *manager;
}

SoundManager::SoundManager(AppSettings &settings, AlertSounds &sounds)
    : m_settings(settings)
    , m_sounds(sounds) {}

void SoundManager::play(SoundEvent event) {
    // A muted event ends here, before the volume is read or the sounds are touched.
    if (!isEnabled(event))
        return;
    m_sounds.restart(soundName(event), float(m_settings.soundsVolume.get()));
}

QString SoundManager::soundName(SoundEvent event) {
    // An event added to SoundEvent gets "Funk" without a change here.
    return event == SoundEvent::trashItem ? QStringLiteral("Blow") : QStringLiteral("Funk");
}

bool SoundManager::isEnabled(SoundEvent event) const {
    if (!m_settings.soundsEnabled.get())
        return false;
    // A new event needs its own case here: without one it falls out of the switch to the final
    // false and stays silent, whatever the master switch says.
    switch (event) {
    case SoundEvent::importComplete:
        return m_settings.soundImportComplete.get();
    case SoundEvent::trashItem:
        return m_settings.soundTrashItem.get();
    case SoundEvent::copySuccess:
        return m_settings.soundCopySuccess.get();
    case SoundEvent::dragDrop:
        return m_settings.soundDragDrop.get();
    case SoundEvent::processComplete:
        return m_settings.soundProcessComplete.get();
    }
    return false;
}

} // namespace tarvel
