#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>

// What the program asks of the media module: video playback, alert sounds and PDF pages, done there
// with Qt Multimedia and Qt Pdf. Those libraries (and the sound and codec libraries under them) are
// loaded with the module when a video, a sound or a PDF is first needed, so a launch pays nothing for them.
//
// The interfaces are pure abstract and everything in them is inline, so the module needs no symbol of
// the program: it is built against Qt and FFmpeg's scaler alone and handed objects through one C entry
// point.
namespace tarvel::mediamodule {

// Bumped whenever anything below changes, so a module built from other sources is refused.
inline constexpr int interfaceVersion = 3;

// The name of the module's entry point: MediaModule *tarvelMediaModule(int interfaceVersion), which
// returns null when the module was built for another version.
inline constexpr char entryPointName[] = "tarvelMediaModule";

// Told what a video playback does, on the thread that made it.
class VideoPlaybackListener {
public:
    virtual ~VideoPlaybackListener() = default;
    // Each new frame, with the video's own size (the image is smaller when the playback was given a frame
    // size); a null image for an empty frame (the player reports one at the end of a video).
    virtual void frameArrived(const QImage &frame, QSize videoSize) = 0;
    virtual void playingChanged(bool playing) = 0;
    // The end of the video was reached; the position stays there until set again.
    virtual void mediaEnded() = 0;
    // The file cannot be played; the player's reason, which may be empty.
    virtual void failed(const QString &reason) = 0;
};

// One video file being played. Made and used on the main thread.
class VideoPlayback {
public:
    virtual ~VideoPlayback() = default;
    // The file to play; failures to open it are reported to the listener.
    virtual void setSource(const QUrl &file) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setPosition(qint64 milliseconds) = 0;
    // The size, in pixels, frames are drawn at: frames larger are handed over at that size. Empty (as at
    // first): each at its own size.
    virtual void setFrameSize(QSize pixels) = 0;
    virtual qint64 position() const = 0;
    virtual bool isPlaying() const = 0;
};

// Short sounds on the default audio output, each source loaded on its first play and kept. Main thread.
class SoundEffectPlayer {
public:
    virtual ~SoundEffectPlayer() = default;
    // Whether the machine has an audio output to play on.
    virtual bool hasAudioOutput() const = 0;
    // Plays `source` from its start at `volume` (0 to 1), stopping it first when it is playing.
    virtual void restart(const QUrl &source, float volume) = 0;
};

// A PDF document read from a file. One per thread.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    // False when the file is no readable PDF document.
    virtual bool load(const QString &path) = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn at `size` pixels, transparent where it paints nothing; null when it cannot be drawn.
    virtual QImage render(int page, QSize size) = 0;
};

// The module's one object, alive until the program ends.
class MediaModule {
public:
    // `listener` must outlive the playback. `withSound`: the video's sound goes to the default output;
    // without it the video plays muted.
    virtual std::unique_ptr<VideoPlayback> createVideoPlayback(VideoPlaybackListener &listener, bool withSound) = 0;
    virtual std::unique_ptr<SoundEffectPlayer> createSoundEffectPlayer() = 0;
    virtual std::unique_ptr<PdfDocument> createPdfDocument() = 0;
    // Ends the thread of every video playback still running and waits a bounded time for them together, as
    // the program ends: false when one still runs then (stuck opening a file on a stalled network share,
    // or only slow on a busy machine). Such a thread goes on, into whatever of Qt the program tears down
    // after: a program told false ends at once, tearing nothing down. On the main thread, once no playback
    // will be made any more.
    virtual bool endVideoPlaybacks() = 0;

protected:
    ~MediaModule() = default;
};

using EntryPoint = MediaModule *(*)(int interfaceVersion);

} // namespace tarvel::mediamodule
