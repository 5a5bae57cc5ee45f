// The entry point of the media module: the one symbol the program looks up in it.

#include "media/mediamodule.h"
#include "media/qtmediamodule/qtpdfdocument.h"
#include "media/qtmediamodule/qtsoundeffectplayer.h"
#include "media/qtmediamodule/qtvideoplayback.h"

namespace tarvel::mediamodule {
namespace {

class QtMediaModule final : public MediaModule {
public:
    // The playback's reports capture `listener` by reference, so it must outlive the playback
    // returned.
    std::unique_ptr<VideoPlayback> createVideoPlayback(VideoPlaybackListener &listener, bool withSound) override {
        return std::make_unique<QtVideoPlayback>(listener, withSound);
    }
    std::unique_ptr<SoundEffectPlayer> createSoundEffectPlayer() override {
        return std::make_unique<QtSoundEffectPlayer>();
    }
    std::unique_ptr<PdfDocument> createPdfDocument() override { return std::make_unique<QtPdfDocument>(); }
    // False when a playback thread missed the time limit and was abandoned still running.
    bool endVideoPlaybacks() override { return QtVideoPlayback::endPlaybackThreads(); }
};

} // namespace
} // namespace tarvel::mediamodule

extern "C" __attribute__((visibility("default"))) tarvel::mediamodule::MediaModule *
tarvelMediaModule(int interfaceVersion) {
    // One instance, made at the first call and kept by the module; callers must not delete it.
    static tarvel::mediamodule::QtMediaModule module;
    // A caller built for another interface version gets null rather than an object whose virtual
    // functions may not match.
    return interfaceVersion == tarvel::mediamodule::interfaceVersion ? &module : nullptr;
}
