#include "media/videofile.h"

#include "media/ffmpegfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavutil/display.h>
}

namespace tarvel {

namespace {

// FFmpeg, once a file was opened: every other call follows a successful open.
const FfmpegFunctions &ffmpeg() { return *FfmpegFunctions::loaded(); }

struct FormatCloser {
    void operator()(AVFormatContext *context) const { ffmpeg().avformat_close_input(&context); }
};
struct DecoderFreer {
    void operator()(AVCodecContext *context) const { ffmpeg().avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { ffmpeg().av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { ffmpeg().av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext *context) const { ffmpeg().sws_freeContext(context); }
};
struct DictionaryFreer {
    void operator()(AVDictionary *dictionary) const { ffmpeg().av_dict_free(&dictionary); }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;
using DecoderContext = std::unique_ptr<AVCodecContext, DecoderFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

// Demuxer names of the containers behind the video extensions we import ("mov" covers MP4 and
// M4V). Anything else, a playlist in disguise above all, is refused before it can open other URLs.
constexpr char acceptedContainers[] = "mov,matroska,avi";

// A requested frame may come from this much before or after the requested time, so a frame
// request decodes from the previous key frame only as far as it must.
constexpr double frameToleranceSeconds = 0.25;

QString ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg's reason: memory it could not have is no fault of the file.
ReadFailure ffmpegFailure(int code) {
    return {ffmpegErrorText(code),
            code == AVERROR(ENOMEM) ? ReadFailure::Cause::theReader : ReadFailure::Cause::theFile};
}

void silenceFfmpegLogOnce() {
    // Damaged files make decoders log a line per broken block to stderr; a failed read already
    // shows up as a missing frame or probe value.
    static std::once_flag once;
    std::call_once(once, [] { ffmpeg().av_log_set_level(AV_LOG_FATAL); });
}

// The track's display matrix as a transform of the stored frame (translation dropped: only the
// shape matters). Identity when the track has none or it is degenerate.
QTransform displayTransform(const AVStream *stream) {
    const auto *matrix = reinterpret_cast<const int32_t *>(
        ffmpeg().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix == nullptr)
        return {};
    constexpr double fixedOne = 65536.0; // the matrix entries are 16.16 fixed point
    const QTransform transform(matrix[0] / fixedOne, matrix[1] / fixedOne, matrix[3] / fixedOne,
                               matrix[4] / fixedOne, 0, 0);
    if (!transform.isInvertible())
        return {};
    return transform;
}

QSizeF shownSize(QSize stored, const QTransform &transform) {
    return transform.mapRect(QRectF(QPointF(0, 0), QSizeF(stored))).size();
}

// YUV matrices as players pick them: what the stream says, else BT.709 for HD sizes.
int sourceColorspace(const AVFrame *frame) {
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED)
        return frame->colorspace;
    return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
}

void freeFrameBuffer(void *buffer) {
    ffmpeg().av_free(buffer);
}

} // namespace

struct VideoFile::Streams {
    FormatContext format;
    AVStream *video = nullptr; // owned by `format`
    QTransform display;
    DecoderContext decoder; // opened on the first frame request
    Packet packet;
    Frame frame;
    Frame earlierFrame;
    Scaler scaler;

    bool openDecoder();
    bool decodeNear(double seconds);
    std::optional<QImage> convert(const AVFrame *decoded, QSize maxSize);
};

VideoFile::VideoFile(std::unique_ptr<Streams> streams)
    : m_streams(std::move(streams)) {
}
VideoFile::VideoFile(VideoFile &&) noexcept = default;
VideoFile &VideoFile::operator=(VideoFile &&) noexcept = default;
VideoFile::~VideoFile() = default;

Result<VideoFile> VideoFile::open(const QString &path) {
    std::variant<VideoFile, ReadFailure> opened = tryOpen(path);
    if (const ReadFailure *failure = std::get_if<ReadFailure>(&opened))
        return Result<VideoFile>::failure(QStringLiteral("Cannot open video %1: %2").arg(path, failure->reason));
    return std::get<VideoFile>(std::move(opened));
}

std::variant<VideoFile, ReadFailure> VideoFile::tryOpen(const QString &path) {
    if (!FfmpegFunctions::loaded())
        return ReadFailure{QStringLiteral("FFmpeg is not available (%1)").arg(FfmpegFunctions::loadError()),
                           ReadFailure::Cause::theReader};
    silenceFfmpegLogOnce();
    AVFormatContext *rawFormat = ffmpeg().avformat_alloc_context();
    if (rawFormat == nullptr)
        return ReadFailure{QStringLiteral("out of memory"), ReadFailure::Cause::theReader};

    AVDictionary *rawOptions = nullptr;
    ffmpeg().av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    ffmpeg().av_dict_set(&rawOptions, "format_whitelist", acceptedContainers, 0);
    // The "file:" prefix keeps a name such as "concat:x" or "http:x" a plain file name.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int opened = ffmpeg().avformat_open_input(&rawFormat, url.constData(), nullptr, &rawOptions);
    std::unique_ptr<AVDictionary, DictionaryFreer> unusedOptions(rawOptions);
    if (opened < 0) // avformat_open_input frees the context on failure
        return ffmpegFailure(opened);

    auto streams = std::make_unique<Streams>();
    streams->format.reset(rawFormat);
    const int found = ffmpeg().avformat_find_stream_info(rawFormat, nullptr);
    if (found < 0) {
        ReadFailure failure = ffmpegFailure(found);
        failure.reason = QStringLiteral("its streams cannot be read (%1)").arg(failure.reason);
        return failure;
    }

    // The first video track, as players choose it; cover art is stored as a video stream too.
    for (unsigned i = 0; i < rawFormat->nb_streams; ++i) {
        AVStream *stream = rawFormat->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            streams->video = stream;
            streams->display = displayTransform(stream);
            break;
        }
    }
    return VideoFile(std::move(streams));
}

MediaInfo VideoFile::probe(const QString &path) {
    const Result<VideoFile> video = open(path);
    if (!video)
        return {};
    const QSize size = video->displaySize();
    return MediaInfo{size.width(), size.height(), video->duration()};
}

bool VideoFile::hasPictureStream() const {
    return m_streams->video != nullptr;
}

std::optional<double> VideoFile::duration() const {
    const int64_t duration = m_streams->format->duration;
    if (duration == AV_NOPTS_VALUE)
        return std::nullopt;
    return static_cast<double>(duration) / AV_TIME_BASE;
}

QSize VideoFile::displaySize() const {
    if (m_streams->video == nullptr)
        return QSize(0, 0);
    const AVCodecParameters *parameters = m_streams->video->codecpar;
    const QSizeF shown = shownSize(QSize(parameters->width, parameters->height), m_streams->display);
    return QSize(static_cast<int>(shown.width()), static_cast<int>(shown.height()));
}

std::optional<QImage> VideoFile::frameAt(double seconds, QSize maxSize) {
    if (m_streams->video == nullptr || !m_streams->openDecoder() || !m_streams->decodeNear(seconds))
        return std::nullopt;
    return m_streams->convert(m_streams->frame.get(), maxSize);
}

bool VideoFile::Streams::openDecoder() {
    if (decoder)
        return true;
    const AVCodec *codec = ffmpeg().avcodec_find_decoder(video->codecpar->codec_id);
    if (codec == nullptr)
        return false;
    DecoderContext context(ffmpeg().avcodec_alloc_context3(codec));
    if (!context || ffmpeg().avcodec_parameters_to_context(context.get(), video->codecpar) < 0)
        return false;
    // One thread: a frame request is mostly a seek and a few frames, where frame threading only adds
    // latency (it fills a frame per thread before the first comes out; measured twice as slow for the
    // first frame of a 1080p H.264 video at twice the CPU), and callers already run videos in parallel.
    context->thread_count = 1;
    context->pkt_timebase = video->time_base;
    if (ffmpeg().avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    packet.reset(ffmpeg().av_packet_alloc());
    frame.reset(ffmpeg().av_frame_alloc());
    earlierFrame.reset(ffmpeg().av_frame_alloc());
    if (!packet || !frame || !earlierFrame)
        return false;
    decoder = std::move(context);
    return true;
}

// Leaves in `frame` the first frame shown at or after `seconds` minus the tolerance, or, when the
// stream ends before that, the last frame decoded.
bool VideoFile::Streams::decodeNear(double seconds) {
    const double timeBase = av_q2d(video->time_base);
    const int64_t origin = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    const int64_t target = origin + std::llround(seconds / timeBase);
    const int64_t earliest = target - std::llround(frameToleranceSeconds / timeBase);
    if (ffmpeg().av_seek_frame(format.get(), video->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    ffmpeg().avcodec_flush_buffers(decoder.get());
    ffmpeg().av_frame_unref(earlierFrame.get());

    // Takes every frame the decoder has ready; true once one is close enough.
    const auto receiveUntilNear = [this, earliest] {
        while (ffmpeg().avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t shownAt = frame->best_effort_timestamp;
            if (shownAt == AV_NOPTS_VALUE || shownAt >= earliest)
                return true;
            ffmpeg().av_frame_unref(earlierFrame.get());
            ffmpeg().av_frame_move_ref(earlierFrame.get(), frame.get());
        }
        return false;
    };

    while (ffmpeg().av_read_frame(format.get(), packet.get()) >= 0) {
        bool sent = false;
        if (packet->stream_index == video->index) {
            // Frames shown before the wanted one that no other frame refers to need no decoding
            // (a third fewer frames decoded on the way from a key frame in x264's default stream).
            decoder->skip_frame = packet->pts != AV_NOPTS_VALUE && packet->pts < earliest ? AVDISCARD_NONREF
                                                                                          : AVDISCARD_DEFAULT;
            // A damaged packet is skipped; the decoder resynchronises on the next ones.
            sent = ffmpeg().avcodec_send_packet(decoder.get(), packet.get()) == 0;
        }
        ffmpeg().av_packet_unref(packet.get());
        if (sent && receiveUntilNear())
            return true;
    }
    ffmpeg().avcodec_send_packet(decoder.get(), nullptr); // drain the frames still held for reordering
    if (receiveUntilNear())
        return true;
    if (earlierFrame->data[0] == nullptr)
        return false;
    ffmpeg().av_frame_unref(frame.get());
    ffmpeg().av_frame_move_ref(frame.get(), earlierFrame.get());
    return true;
}

std::optional<QImage> VideoFile::Streams::convert(const AVFrame *decoded, QSize maxSize) {
    const QSize stored(decoded->width, decoded->height);
    if (stored.isEmpty())
        return std::nullopt;
    const QSizeF shown = shownSize(stored, display);
    double factor = 1.0;
    if (maxSize.isValid() && !maxSize.isEmpty())
        factor = std::min({1.0, maxSize.width() / shown.width(), maxSize.height() / shown.height()});
    const int width = std::max(1, static_cast<int>(std::lround(stored.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(stored.height() * factor)));

    const auto sourceFormat = static_cast<AVPixelFormat>(decoded->format);
    const AVPixFmtDescriptor *descriptor = ffmpeg().av_pix_fmt_desc_get(sourceFormat);
    if (descriptor == nullptr)
        return std::nullopt;
    // AV_PIX_FMT_RGB32 is native-endian ARGB, the layout of QImage's 32-bit formats.
    const QImage::Format imageFormat =
        (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    scaler.reset(ffmpeg().sws_getCachedContext(scaler.release(), stored.width(), stored.height(), sourceFormat, width,
                                      height, AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler)
        return std::nullopt;
    const bool fullRange = decoded->color_range == AVCOL_RANGE_JPEG;
    ffmpeg().sws_setColorspaceDetails(scaler.get(), ffmpeg().sws_getCoefficients(sourceColorspace(decoded)), fullRange ? 1 : 0,
                             ffmpeg().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    // Rows aligned for swscale's vector code; the image frees the buffer when its last copy goes.
    const int bytesPerLine = (width * 4 + 63) & ~63;
    auto *pixels = static_cast<uchar *>(ffmpeg().av_malloc(static_cast<size_t>(bytesPerLine) * height));
    if (pixels == nullptr)
        return std::nullopt;
    QImage image(pixels, width, height, bytesPerLine, imageFormat, freeFrameBuffer, pixels);
    uint8_t *const destination[4] = {pixels, nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {bytesPerLine, 0, 0, 0};
    if (ffmpeg().sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, stored.height(), destination,
                  destinationStrides) <= 0)
        return std::nullopt;
    if (!display.isIdentity())
        image = image.transformed(display, Qt::SmoothTransformation);
    return image;
}

} // namespace tarvel
