#pragma once

#include <QThreadPool>

namespace tarvel {

// The thread the vision analysis makes its pictures on: a video's frame, a drawing drawn into a bitmap. The
// analysis takes one asset at a time, so one thread; not Qt's global pool, where Qt 6.4 scales and converts
// the window's large images in pieces and waits for them, so that a long decode or drawing there froze the
// window. Quit waits for it a bounded time.
QThreadPool &visionPictureThread();

} // namespace tarvel
