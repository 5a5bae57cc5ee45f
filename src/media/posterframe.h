#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

// The lower-case extensions treated as video: "mp4", "mov", "m4v", "webm", "mkv", "avi".
const QStringList &videoExtensions();

// The times, in seconds, tried in order for a video's poster frame: fractions of the duration from
// the start to 90 %, then 15 % (at most 1 s) and 25 % (at most 2 s), kept inside the video and
// without repeats to the millisecond. Without a usable duration: 0, 0.2, 0.5 and 1 s.
QList<double> posterFrameCandidateTimes(double duration, bool durationInvalid);

// Whether an image looks empty: nearly uniform, or nearly all black or all white. Judged on a
// 48 by 48 reduction, so it costs the same for any size.
bool isBlankImage(const QImage &image);

// A representative frame of the video at `path`: the first candidate time whose frame is not
// blank, else the first frame that could be read at all, scaled to fit `maxSize` and upright.
// None when no frame can be read. Decodes video, so callers run it on a worker; thread-safe.
std::optional<QImage> extractVideoPosterFrame(const QString &path, QSize maxSize);

} // namespace tarvel
