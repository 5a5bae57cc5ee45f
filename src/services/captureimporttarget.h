#pragma once

#include "library/captureimportresult.h"
#include "model/webcapturepayload.h"

#include <QCoro/QCoroTask>

namespace tarvel {

// Where the capture inbox imports its captures: the open library. Called on the main thread, one capture
// at a time.
class CaptureImportTarget {
public:
    virtual ~CaptureImportTarget() = default;

    virtual QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) = 0;

protected:
    CaptureImportTarget() = default;
};

} // namespace tarvel
