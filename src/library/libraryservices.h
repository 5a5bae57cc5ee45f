#pragma once

namespace tarvel {

class CaptureInboxControl;
class EmbeddingSearchControl;
class LabelAnalysisControl;
class TextEmbeddingControl;
class ThumbnailCacheControl;
class VisionInferenceControl;
class VisionServerControl;

// The services of other subsystems that the library manager drives when a library opens, closes or loses
// assets, each through a narrow interface. The pointers do not own: the services outlive the manager. A
// null pointer stands for a service that is not there, which the manager treats as doing nothing.
struct LibraryServices {
    ThumbnailCacheControl *thumbnailCache = nullptr;
    VisionServerControl *visionServer = nullptr;
    TextEmbeddingControl *textEmbedding = nullptr;
    LabelAnalysisControl *labelAnalysis = nullptr;
    CaptureInboxControl *captureInbox = nullptr;
    VisionInferenceControl *visionInference = nullptr;
    EmbeddingSearchControl *embeddingSearch = nullptr;

    // The application's thumbnail cache; the inference, analysis and capture services are wired in by the
    // application once it has them.
    static LibraryServices application();

    // These services with every null pointer replaced by a stand-in that does nothing.
    LibraryServices withStandIns() const;

    bool operator==(const LibraryServices &) const = default;
};

} // namespace tarvel
