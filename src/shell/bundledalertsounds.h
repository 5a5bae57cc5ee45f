#pragma once

#include "media/mediamodule.h"
#include "shell/alertsounds.h"

#include <QObject>

#include <memory>

namespace tarvel {

// The alert sounds compiled into the program (resources/sounds, ":/sounds/<name>.wav"), played through
// the media module on the default audio output. A sound is loaded the first time it is played; on a
// machine without an audio output, or where the module cannot be loaded, none is and playing does nothing.
//
// A main-thread object.
class BundledAlertSounds final : public QObject, public AlertSounds {
    Q_OBJECT

public:
    explicit BundledAlertSounds(QObject *parent = nullptr);
    ~BundledAlertSounds() override;

    bool restart(const QString &name, float volume) override;

    // Whether a sound of this name is compiled in.
    static bool exists(const QString &name);

private:
    std::unique_ptr<mediamodule::SoundEffectPlayer> m_player; // made by the first sound played
};

} // namespace tarvel
