#pragma once

#include <QString>

namespace tarvel {

// The short sounds the application plays, looked up by name ("Funk", "Blow"). One object per name is
// kept, so a sound asked for again while it still plays starts over instead of overlapping itself.
class AlertSounds {
public:
    virtual ~AlertSounds() = default;

    // Starts the sound `name` from its beginning at `volume` (0 to 1) and returns at once. Returns false
    // when there is no sound of that name. Without an audio output nothing is heard, and nothing is
    // reported either: a missing sound device is not the user's concern.
    virtual bool restart(const QString &name, float volume) = 0;

protected:
    AlertSounds() = default;
};

} // namespace tarvel
