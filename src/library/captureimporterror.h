#pragma once

#include <QString>

namespace tarvel {

// Why the import of captured web content failed. Callers show description().
class CaptureImportError final {
public:
    enum class Code {
        invalidPayload,
        libraryUnavailable,
        unsupportedContent,
        decodeFailure,
        downloadFailure
    };

    static CaptureImportError invalidPayload(QString message) {
        return CaptureImportError(Code::invalidPayload, std::move(message));
    }
    static CaptureImportError libraryUnavailable() { return CaptureImportError(Code::libraryUnavailable); }
    static CaptureImportError unsupportedContent() { return CaptureImportError(Code::unsupportedContent); }
    static CaptureImportError decodeFailure() { return CaptureImportError(Code::decodeFailure); }
    static CaptureImportError downloadFailure() { return CaptureImportError(Code::downloadFailure); }

    Code code() const { return m_code; }
    // The payload's own message for invalidPayload, a fixed text for the others.
    QString description() const;

    bool operator==(const CaptureImportError &) const = default;

private:
    explicit CaptureImportError(Code code, QString message = {})
        : m_code(code)
        , m_message(std::move(message)) {}

    Code m_code;
    QString m_message; // only invalidPayload carries one
};

} // namespace tarvel
