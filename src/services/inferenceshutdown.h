#pragma once

#include <chrono>

namespace tarvel {

class LlamaCppService;
class TextEmbeddingService;

// Stops both inference servers when the application quits, together, waiting at most `limit` in all (a
// server that ignores its terminate request is killed after 5 s). Call it after the event loop has ended.
// A server still running when the limit passes dies with the application through its death signal.
void stopInferenceServers(LlamaCppService &vision, TextEmbeddingService &embedding,
                          std::chrono::milliseconds limit);

} // namespace tarvel
