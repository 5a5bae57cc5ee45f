#pragma once

#include "library/visioninferencecontrol.h"
#include "platform/result.h"

#include <functional>

namespace tarvel {

class LlamaCppService;

// The vision inference service as the library's analysis queue sees it. Vector images (SVG) and PDF
// documents (their first page) are drawn into a temporary PNG first, since the vision server reads
// bitmaps only.
class LlamaCppVisionInference final : public VisionInferenceControl {
public:
    explicit LlamaCppVisionInference(LlamaCppService &service);

    std::optional<QString> resolveSelectedModelId() override;
    QCoro::Task<std::optional<VisionError>> startServer() override;
    QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString reason,
                                                               std::chrono::milliseconds timeout) override;
    QCoro::Task<Analysis> analyzeImage(QUrl imageFile, CancellationToken token) override;
    QCoro::Task<QString> serverStateSummary() override;
    QCoro::Task<QStringList> recentServerLogLines() override;

    // Runs `prompt` over the image at `imageFile` as the prompt playground does: the file goes to the
    // server as the analysis sends it, drawn first when it is a vector image or PDF. The model's answer text,
    // or the error (a file that holds no image is refused before the server starts).
    QCoro::Task<Result<QString>> runPrompt(QString prompt, QUrl imageFile);

    // The kind of a failure the service reported as its message.
    static VisionError errorOf(const QString &message);

private:
    // Hands `send` the bitmap file of `path` (a vector image or PDF is drawn into a temporary PNG, removed
    // once `send` is done) and returns its outcome (a Result, or an analysis); fails when the drawing fails.
    template <typename Outcome>
    QCoro::Task<Outcome> onBitmapOf(QString path, std::function<QCoro::Task<Outcome>(QString)> send);

    LlamaCppService &m_service;
};

} // namespace tarvel
