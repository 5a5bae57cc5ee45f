/*
 * Turns a player's failure signal into a warning in the log.
 */
#include "browser/videoplaybackfailurelog.h"

#include "media/videoplayer.h"
#include "services/filelogger.h"

namespace tarvel {

void logPlaybackFailures(VideoPlayer &player, const QUrl &file) {
    // The player is also the context object, so the connection ends with it; a second call for the
    // same player would log each failure twice.
    QObject::connect(&player, &VideoPlayer::failed, &player, [file](const QString &reason) {
        const QString said = reason.isEmpty() ? QStringLiteral("the player gave no reason") : reason;
        logWarning(QStringLiteral("The video %1 cannot be played: %2").arg(file.toLocalFile(), said),
                   QStringLiteral("video"));
    });
}

} // namespace tarvel
