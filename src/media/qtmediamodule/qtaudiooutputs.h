#pragma once

namespace tarvel::mediamodule {

// Whether the system offers a device to play sound on. Without one (no sound server), a player given an
// audio output fails as a whole, so sound is only ever attached when this holds.
bool hasAudioOutputDevice();

} // namespace tarvel::mediamodule
