#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tarvel {

// The FFmpeg functions VideoFile calls.
#define TARVEL_FFMPEG_FUNCTIONS(X)                                                                            \
    X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_move_ref) X(av_frame_unref) \
    X(av_free) X(av_log_set_level) X(av_malloc) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)      \
    X(av_pix_fmt_desc_get) X(av_read_frame) X(av_seek_frame) X(av_stream_get_side_data) X(av_strerror)       \
    X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)       \
    X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)        \
    X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input)    \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients) X(sws_scale) X(sws_setColorspaceDetails)

// FFmpeg's functions, taken from its libraries when the first video is opened instead of at program
// start: FFmpeg and the hundred codec libraries it pulls in would add a third of a second to every
// launch, video or not. Each member has the name and type of the function it points to.
struct FfmpegFunctions {
#define TARVEL_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TARVEL_FFMPEG_FUNCTIONS(TARVEL_FFMPEG_MEMBER)
#undef TARVEL_FFMPEG_MEMBER

    // The functions, loaded on the first call from any thread; null when a library or a function is
    // missing, and then `loadError()` says which.
    static const FfmpegFunctions *loaded();
    static QString loadError();
};

} // namespace tarvel
