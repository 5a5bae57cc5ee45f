#pragma once

#include "media/mediainfo.h"
#include "media/readfailure.h"
#include "platform/result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tarvel {

// One open video file, read through FFmpeg. It is the only place that talks to FFmpeg; probing and
// frame extraction for import, thumbnails and analysis all go through it.
//
// Reading decodes whole frames, so callers run it on a worker thread. An instance is used by one
// thread at a time; separate instances may be used on separate threads at once.
class VideoFile final {
public:
    // Opens a local file. Only the containers of the video extensions we import are accepted
    // (MP4/QuickTime, Matroska/WebM, AVI), and only local files: a file posing as a playlist or a
    // concatenation list cannot make FFmpeg open other files or the network.
    static Result<VideoFile> open(const QString &path);
    // As open(), telling why a file is not opened apart from its path, and whether the file is at fault (of
    // no container that is read, damaged, cut short) or FFmpeg (not installed, out of memory).
    static std::variant<VideoFile, ReadFailure> tryOpen(const QString &path);

    // Width, height and duration of a file; 0 by 0 without a video track, no duration when the
    // container does not know it. Never fails: an unreadable file gives the empty value.
    static MediaInfo probe(const QString &path);

    VideoFile(VideoFile &&) noexcept;
    VideoFile &operator=(VideoFile &&) noexcept;
    ~VideoFile();

    // Whether the file has a picture stream (cover art is none): a file of sound alone has neither a size nor
    // a frame.
    bool hasPictureStream() const;

    // Playing time in seconds, if the container states one.
    std::optional<double> duration() const;

    // The frame size as it is meant to be shown, that is after the track's display matrix (a
    // portrait phone video stored landscape reports its portrait size); empty without a video track.
    QSize displaySize() const;

    // The frame shown at `seconds` (within a quarter second either way), upright and scaled down to
    // fit `maxSize` keeping its aspect ratio; an empty or invalid `maxSize` keeps the full size.
    // None when there is no video track or nothing can be decoded near that time.
    std::optional<QImage> frameAt(double seconds, QSize maxSize);

private:
    struct Streams;
    explicit VideoFile(std::unique_ptr<Streams> streams);
    std::unique_ptr<Streams> m_streams;
};

} // namespace tarvel
