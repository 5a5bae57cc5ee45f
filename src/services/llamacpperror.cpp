/*
 * Turns a vision service failure into the one sentence its callers receive, with the detail joined
 * on for the kinds that carry one.
 */
#include "services/llamacpperror.h"

namespace tarvel {

QString LlamaCppError::message() const {
    switch (kind) {
    case Kind::serverStartFailed:
        return QStringLiteral("Failed to start llama-server: ") + detail;
    case Kind::modelNotFound:
        return QStringLiteral("Model '") + detail + QStringLiteral("' not found");
    case Kind::downloadFailed:
        return QStringLiteral("Download failed: ") + detail;
    case Kind::analysisFailed:
        return QStringLiteral("Analysis failed: ") + detail;
    case Kind::invalidResponse:
        return QStringLiteral("Invalid model response: ") + detail;
    case Kind::serverNotFound:
        return QStringLiteral("llama-server binary not found in app bundle");
    case Kind::modelNotDownloaded:
        return QStringLiteral("No vision model is downloaded");
    case Kind::timeout:
        return QStringLiteral("Request timed out");
    }
    // Reached only by a value outside the enumeration, since each kind returns above; without a
    // default label the compiler can report a new kind.
    return {};
}

} // namespace tarvel
