#include "services/inferenceshutdown.h"

#include "platform/blockingwait.h"
#include "services/llamacppservice.h"
#include "services/textembeddingservice.h"

#include <QDebug>
#include <QElapsedTimer>

namespace tarvel {

namespace {

QCoro::Task<void> stopBoth(QCoro::Task<void> vision, QCoro::Task<void> embedding) {
    co_await vision;
    co_await embedding;
}

} // namespace

void stopInferenceServers(LlamaCppService &vision, TextEmbeddingService &embedding,
                          std::chrono::milliseconds limit) {
    try {
        // Both are queued on their services at once, so they run side by side.
        blockingWait(stopBoth(vision.shutDown(), embedding.shutDown()), limit);
    } catch (const std::exception &error) {
        qWarning() << "Inference servers not stopped at quit:" << error.what();
    }
}

} // namespace tarvel
