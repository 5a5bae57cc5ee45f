#pragma once

#include <QThreadPool>

namespace tarvel {

// The threads a grid cell's hover decodes on: a video's frame under the pointer, a tall image's whole page.
// Not Qt's global pool, where Qt 6.4 scales and converts the window's large images in pieces and waits for
// them: a frame or a page decoding there held the window. Two threads, as at most two frames decode at a time
// (ScrubDiagnostics) and one cell is hovered at a time; a hover that has moved on withdraws what it asked for
// and had not started. Quit waits for them a bounded time.
QThreadPool &hoverDecodeThreads();

} // namespace tarvel
