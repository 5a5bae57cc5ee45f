#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// The failures of the vision inference service. Callers receive them as the message of a Result's error
// (message()), which the analysis queue searches for its retry words, so the texts are part of the contract.
struct LlamaCppError {
    enum class Kind {
        serverStartFailed,  // detail: why
        modelNotFound,      // detail: the model id
        downloadFailed,     // detail: why
        analysisFailed,     // detail: why
        invalidResponse,    // detail: why
        serverNotFound,     // no detail
        modelNotDownloaded, // no detail
        timeout,            // no detail
    };

    Kind kind = Kind::timeout;
    QString detail;

    QString message() const;
    // The error as the failure of a Result.
    template <typename T = Ok> static Result<T> fail(Kind kind, QString detail = {}) {
        return Result<T>::failure(LlamaCppError{kind, std::move(detail)}.message());
    }
    bool operator==(const LlamaCppError &) const = default;
};

} // namespace tarvel
