// Alert sounds for the program, with Qt Multimedia.

#include "media/qtmediamodule/qtsoundeffectplayer.h"

#include "media/qtmediamodule/qtaudiooutputs.h"

#include <QSoundEffect>

namespace tarvel::mediamodule {

bool QtSoundEffectPlayer::hasAudioOutput() const { return hasAudioOutputDevice(); }

void QtSoundEffectPlayer::restart(const QUrl &source, float volume) {
    // A source not seen before gets a null entry here, and assigning through the reference stores
    // the new effect in the hash.
    QSoundEffect *&effect = m_effects[source];
    if (!effect) {
        effect = new QSoundEffect(&m_effectsOwner);
        effect->setSource(source);
    }
    effect->setVolume(volume);
    // Stopped first so that a sound still playing starts over.
    effect->stop();
    effect->play();
}

} // namespace tarvel::mediamodule
