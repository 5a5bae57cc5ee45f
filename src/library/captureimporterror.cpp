/*
 * Turns an error code into the text callers show, falling back on the stored message.
 */
#include "library/captureimporterror.h"

namespace tarvel {

QString CaptureImportError::description() const {
    // Without a default label, compilers that check enum switches can warn when a new Code lacks a
    // text.
    switch (m_code) {
    case Code::invalidPayload:
        return m_message;
    case Code::libraryUnavailable:
        return QStringLiteral("No library is currently open");
    case Code::unsupportedContent:
        return QStringLiteral("Capture payload does not contain importable content");
    case Code::decodeFailure:
        return QStringLiteral("Failed to decode capture content");
    case Code::downloadFailure:
        return QStringLiteral("Failed to download capture media");
    }
    return m_message;
}

} // namespace tarvel
