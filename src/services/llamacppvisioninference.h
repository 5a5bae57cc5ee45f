#pragma once

#include "library/visioninferencecontrol.h"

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

    // The kind of a failure the service reported as its message.
    static VisionError errorOf(const QString &message);

private:
    LlamaCppService &m_service;
};

} // namespace tarvel
