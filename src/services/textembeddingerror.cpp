/*
 * Builds the message of a text-embedding failure from its kind, with detail worked in where the
 * kind has more to tell.
 */
#include "services/textembeddingerror.h"

namespace tarvel {

QString TextEmbeddingError::message() const {
    switch (kind) {
    case Kind::serverStartFailed:
        return QStringLiteral("Failed to start embedding server: ") + detail;
    case Kind::modelNotFound:
        return QStringLiteral("Embedding model '") + detail + QStringLiteral("' not found");
    case Kind::downloadFailed:
        return QStringLiteral("Download failed: ") + detail;
    case Kind::embeddingFailed:
        return QStringLiteral("Embedding failed: ") + detail;
    case Kind::invalidResponse:
        return QStringLiteral("Invalid embedding response: ") + detail;
    // This kind and the two after it have a fixed text and leave detail out.
    case Kind::serverNotFound:
        return QStringLiteral("llama-server binary not found in app bundle");
    case Kind::modelNotDownloaded:
        return QStringLiteral("No embedding model is downloaded");
    case Kind::timeout:
        return QStringLiteral("Embedding request timed out");
    }
    // Reached only when kind holds a value that no case names.
    return {};
}

} // namespace tarvel
