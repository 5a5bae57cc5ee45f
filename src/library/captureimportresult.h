#pragma once

#include "library/captureimporterror.h"
#include "model/asset.h"
#include "platform/result.h"

#include <QString>

#include <variant>

namespace tarvel {

// The outcome of importing one web capture: the new asset, or the error that stopped it — one of the
// capture road's own errors, or a failure of the file system or the import step passed on unchanged.
class CaptureImportResult final {
public:
    CaptureImportResult(Asset asset)
        : m_value(std::move(asset)) {}
    CaptureImportResult(CaptureImportError error)
        : m_value(std::move(error)) {}
    CaptureImportResult(Error error)
        : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<Asset>(m_value); }
    const Asset &asset() const { return std::get<Asset>(m_value); }
    // No library is open, or the open one is not ready for captures yet: try again later.
    bool isLibraryUnavailable() const;
    // Empty on success.
    QString errorMessage() const;

private:
    std::variant<Asset, CaptureImportError, Error> m_value;
};

} // namespace tarvel
