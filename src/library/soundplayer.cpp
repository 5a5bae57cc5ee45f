/*
 * Supplies the one shared player that makes no sound; it is stateless and created on first use.
 */
#include "library/soundplayer.h"

namespace tarvel {

namespace {

class SilentSoundPlayer final : public SoundPlayer {
public:
    void play(SoundEvent) override {}
};

} // namespace

SoundPlayer &SoundPlayer::silent() {
    static SilentSoundPlayer player;
    return player;
}

} // namespace tarvel
