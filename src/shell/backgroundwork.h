#pragma once

#include <chrono>

// The work the application runs beside its event loop, as termination deals with it: the label pass's
// analysis (text recognition can take a minute on a large image), Qt's global thread pool that it,
// thumbnail decoding and hashing run on, and the threads of video playbacks. Qt's application object waits
// for that pool without a bound when it goes, and a playback thread left running goes on into Qt's parts
// as they are torn down; so termination cancels the work, waits for it a bounded time, and a process whose
// work still runs after that ends without waiting:
//   cancelBackgroundWork();
//   ... stop the servers ...
//   if (!waitForBackgroundWork(backgroundWorkLimit))
//       endProcessWithoutWaiting(exitCode);
namespace tarvel {

// How long termination waits for cancelled work, on top of the servers' own bounded stop.
inline constexpr std::chrono::milliseconds backgroundWorkLimit{500};

// Asks the running analysis to stop at its next step and no further one to start, and ends every drawing
// process.
void cancelBackgroundWork();
// Waits at most `limit` for the analysis to stop and the global thread pool, the thumbnail rebuilds and the
// pools made to be waited for at quit to finish, then for the video playbacks' threads to end within their
// own bound; false when work is still running.
bool waitForBackgroundWork(std::chrono::milliseconds limit);
// Flushes what was written to the standard streams and ends the process at once, running no destructor
// (which would wait for the work). The single-instance lock is released by the system as the process
// ends, so no second instance starts while this one still runs.
[[noreturn]] void endProcessWithoutWaiting(int exitCode);

} // namespace tarvel
