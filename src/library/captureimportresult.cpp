/*
 * Answers questions about a result by probing its variant with std::get_if, which yields null for
 * another alternative instead of throwing.
 */
#include "library/captureimportresult.h"

namespace tarvel {

bool CaptureImportResult::isLibraryUnavailable() const {
    const auto *error = std::get_if<CaptureImportError>(&m_value);
    // An Error gives null here too, so it counts as false.
    return error && error->code() == CaptureImportError::Code::libraryUnavailable;
}

QString CaptureImportResult::errorMessage() const {
    if (const auto *error = std::get_if<CaptureImportError>(&m_value))
        return error->description();
    if (const auto *error = std::get_if<Error>(&m_value))
        return error->message;
    return {};
}

} // namespace tarvel
