#pragma once

#include "settings/soundevent.h"

namespace tarvel {

// Plays the short sound of an event, when the user's sound settings allow it. The library marks the
// end of its long jobs through this; the application supplies the player that makes the sound.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Returns at once; the sound plays on its own. Called on the main thread.
    virtual void play(SoundEvent event) = 0;

    // A player that plays nothing, for a library without sound (and for tests).
    static SoundPlayer &silent();

protected:
    SoundPlayer() = default;
};

} // namespace tarvel
