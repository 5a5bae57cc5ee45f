#pragma once

#include "library/captureimportresult.h"
#include "model/webcapturepayload.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>

namespace tarvel {

// Where the capture inbox imports its captures: the open library. Called on the main thread, one capture
// at a time.
class CaptureImportTarget {
public:
    virtual ~CaptureImportTarget() = default;

    virtual QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) = 0;
    // The asset an import of this capture already made, if the library holds one added at `addedSince` or
    // later; none otherwise, also while no library is ready.
    virtual QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload payload,
                                                                  QDateTime addedSince) = 0;

protected:
    CaptureImportTarget() = default;
};

} // namespace tarvel
