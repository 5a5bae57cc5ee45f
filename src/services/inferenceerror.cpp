/*
 * Builds the message text for an inference failure from the service, the kind of failure and a
 * detail string. Wording that differs between the services comes from one of two fixed tables; the
 * download and missing-binary texts are shared and written in the switch.
 */
#include "services/inferenceerror.h"

namespace tarvel {

namespace {

// The failures each service words in its own terms; the rest read the same from both.
struct ServiceErrorTexts {
    QString serverStartFailed;  // followed by why
    QString modelNotFound;      // %1: the model id
    QString requestFailed;      // followed by why
    QString invalidResponse;    // followed by why
    QString modelNotDownloaded;
    QString timeout;
};

const ServiceErrorTexts &textsOf(InferenceService service) {
    // Filled by position, so the order must match the struct's fields. All are strings, and a
    // swapped pair would compile and show the wrong message. Being static, the table is built once
    // and can be returned by reference.
    static const ServiceErrorTexts vision{
        QStringLiteral("Failed to start llama-server: "),
        QStringLiteral("Model '%1' not found"),
        QStringLiteral("Analysis failed: "),
        QStringLiteral("Invalid model response: "),
        QStringLiteral("No vision model is downloaded"),
        QStringLiteral("Request timed out"),
    };
    static const ServiceErrorTexts embedding{
        QStringLiteral("Failed to start embedding server: "),
        QStringLiteral("Embedding model '%1' not found"),
        QStringLiteral("Embedding failed: "),
        QStringLiteral("Invalid embedding response: "),
        QStringLiteral("No embedding model is downloaded"),
        QStringLiteral("Embedding request timed out"),
    };
    return service == InferenceService::vision ? vision : embedding;
}

} // namespace

// The detail is ignored for serverNotFound, modelNotDownloaded and timeout, whose texts are
// complete by themselves. For the vision service, modelNotFound with detail "abc" gives "Model
// 'abc' not found".
QString inferenceErrorMessage(InferenceService service, InferenceErrorKind kind, const QString &detail) {
    const ServiceErrorTexts &texts = textsOf(service);
    switch (kind) {
    case InferenceErrorKind::serverStartFailed:
        return texts.serverStartFailed + detail;
    case InferenceErrorKind::modelNotFound:
        return texts.modelNotFound.arg(detail);
    case InferenceErrorKind::downloadFailed:
        return QStringLiteral("Download failed: ") + detail;
    case InferenceErrorKind::requestFailed:
        return texts.requestFailed + detail;
    case InferenceErrorKind::invalidResponse:
        return texts.invalidResponse + detail;
    case InferenceErrorKind::serverNotFound:
        return QStringLiteral("llama-server binary not found in the program's folder or on PATH");
    case InferenceErrorKind::modelNotDownloaded:
        return texts.modelNotDownloaded;
    case InferenceErrorKind::timeout:
        return texts.timeout;
    }
    // Reached only by a value outside the listed kinds. With no default label in the switch,
    // compiler warnings can point out a newly added kind that has no case.
    return {};
}

} // namespace tarvel
