/*
 * Fills one table of FFmpeg function pointers from libraries opened on demand. The outcome is
 * settled once per process: later calls get the same table, or the same null, without another
 * attempt.
 */
#include "media/ffmpegfunctions.h"

#include "platform/runtimelibraries.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

namespace tarvel {

namespace {

RuntimeLibraries &ffmpegLibraries() {
    static RuntimeLibraries libraries({{QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR},
                                       {QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR},
                                       {QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR},
                                       {QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR}});
    return libraries;
}

} // namespace

const FfmpegFunctions *FfmpegFunctions::loaded() {
    static const FfmpegFunctions *const functions = []() -> const FfmpegFunctions * {
        RuntimeLibraries &libraries = ffmpegLibraries();
        static FfmpegFunctions resolved;
#define TARVEL_FFMPEG_RESOLVE(name) libraries.resolve(resolved.name, #name) &&
        // Expands to a chain of `resolve(...) &&` ending in `true`, so the first name that cannot
        // be resolved stops the chain and gives null.
        return TARVEL_FFMPEG_FUNCTIONS(TARVEL_FFMPEG_RESOLVE) true ? &resolved : nullptr;
#undef TARVEL_FFMPEG_RESOLVE
    }();
    return functions;
}

QString FfmpegFunctions::loadError() {
    // Makes sure the load has been tried, so its error can be reported.
    loaded();
    return ffmpegLibraries().error();
}

} // namespace tarvel
