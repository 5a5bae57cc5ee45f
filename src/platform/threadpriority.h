#pragma once

namespace tarvel {

// Lowers the calling thread's share of the processor for as long as it lives, once per thread: for the
// threads of builds that run behind the user's back, so that the work the user waits for meanwhile (a
// reload pass, a paint) takes the cores first. The thread still runs at full speed on cores nothing else
// wants. The application's main thread is left as it is.
void lowerThisThreadToBackgroundPriority();

} // namespace tarvel
