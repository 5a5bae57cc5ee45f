#pragma once

#include "model/webcaptureerrorcode.h"

#include <QString>

namespace tarvel {

// Why a capture broke the contract with the browser extension. Shown and logged by its message alone.
struct WebCaptureContractError {
    WebCaptureErrorCode code = WebCaptureErrorCode::invalidPayload;
    QString message;

    const QString &description() const { return message; }

    bool operator==(const WebCaptureContractError &) const = default;
};

} // namespace tarvel
