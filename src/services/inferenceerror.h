#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// The two local inference services. Each words some of its failures in its own terms.
enum class InferenceService { vision, embedding };

// The failures of an inference service.
enum class InferenceErrorKind {
    serverStartFailed,  // detail: why
    modelNotFound,      // detail: the model id
    downloadFailed,     // detail: why
    requestFailed,      // detail: why
    invalidResponse,    // detail: why
    serverNotFound,     // no detail
    modelNotDownloaded, // no detail
    timeout,            // no detail
    // The request each service sends: an image analysis, an embedding.
    analysisFailed = requestFailed,
    embeddingFailed = requestFailed,
};

// The text callers receive for `kind` from `service`.
QString inferenceErrorMessage(InferenceService service, InferenceErrorKind kind, const QString &detail = {});

// The error as the failure of a Result.
template <typename T = Ok>
Result<T> inferenceFailure(InferenceService service, InferenceErrorKind kind, const QString &detail = {}) {
    return Result<T>::failure(inferenceErrorMessage(service, kind, detail));
}

// A failure of one service. Callers receive it as the message of a Result's error (message()), which
// the analysis queue searches for its retry words, so the texts are part of the contract.
template <InferenceService service> struct InferenceError {
    using Kind = InferenceErrorKind;

    Kind kind = Kind::timeout;
    QString detail;

    QString message() const { return inferenceErrorMessage(service, kind, detail); }
    template <typename T = Ok> static Result<T> fail(Kind kind, const QString &detail = {}) {
        return inferenceFailure<T>(service, kind, detail);
    }
    bool operator==(const InferenceError &) const = default;
};

} // namespace tarvel
