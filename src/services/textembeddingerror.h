#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// The failures of the text-embedding service, handed to callers as the message of a Result's error
// (message()); the analysis queue reads these texts, so they are part of the contract.
struct TextEmbeddingError {
    enum class Kind {
        serverStartFailed,  // detail: why
        modelNotFound,      // detail: the model id
        downloadFailed,     // detail: why
        embeddingFailed,    // detail: why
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
        return Result<T>::failure(TextEmbeddingError{kind, std::move(detail)}.message());
    }
    bool operator==(const TextEmbeddingError &) const = default;
};

} // namespace tarvel
