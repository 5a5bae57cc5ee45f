#pragma once

#include "services/inferenceerror.h"

namespace tarvel {

// The failures of the text-embedding service.
using TextEmbeddingError = InferenceError<InferenceService::embedding>;

} // namespace tarvel
