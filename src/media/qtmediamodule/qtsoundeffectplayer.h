#pragma once

#include "media/mediamodule.h"

#include <QHash>
#include <QObject>

class QSoundEffect;

namespace tarvel::mediamodule {

// Sound effects played by QSoundEffect, one per source, made on its first play.
class QtSoundEffectPlayer final : public SoundEffectPlayer {
public:
    bool hasAudioOutput() const override;
    void restart(const QUrl &source, float volume) override;

private:
    QObject m_effectsOwner; // the parent of the effects
    QHash<QUrl, QSoundEffect *> m_effects;
};

} // namespace tarvel::mediamodule
