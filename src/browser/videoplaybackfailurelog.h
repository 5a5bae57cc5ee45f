#pragma once

#include <QUrl>

namespace tarvel {

class VideoPlayer;

// Writes to the application log, each time `player` reports that `file` cannot be played, the player's
// own reason: the window only tells the user, in a sentence of its own, that the video cannot be played,
// and without the log the reason was written nowhere. For every player the views make.
void logPlaybackFailures(VideoPlayer &player, const QUrl &file);

} // namespace tarvel
