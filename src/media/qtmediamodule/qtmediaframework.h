#pragma once

namespace tarvel::mediamodule {

// Makes Qt Multimedia's process-wide parts, its integration with GStreamer and the device monitor that
// comes with it, unless they are there already, on a thread of the module's own ("Media framework") that
// lasts until the program ends, and returns once they are made. Called by each playback's thread before it
// makes its player: made there, by the first playback of a run, the monitor's thread took that thread's
// name and lived on after it, a "Video playback" thread that no playback owned.
void makeMediaFramework();

} // namespace tarvel::mediamodule
