#pragma once

#include <chrono>

namespace tarvel {

class LlamaCppService;
class TextEmbeddingService;

// Shuts both inference services down when the application quits, together, waiting at most `limit` in all:
// their requests in flight are cancelled and never retried, nothing starts any more, and each server gets
// 0.4 s to end before it is killed. A server still running when the limit passes dies with the application
// through its death signal.
void stopInferenceServers(LlamaCppService &vision, TextEmbeddingService &embedding,
                          std::chrono::milliseconds limit);

} // namespace tarvel
