#pragma once

#include "services/inferenceerror.h"

namespace tarvel {

// The failures of the vision inference service.
using LlamaCppError = InferenceError<InferenceService::vision>;

} // namespace tarvel
