#pragma once

#include "library/captureimportresult.h"
#include "model/webcapturepayload.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tarvel {

// Where the capture inbox imports its captures: the open library. Called on the main thread, one capture
// at a time.
class CaptureImportTarget {
public:
    virtual ~CaptureImportTarget() = default;

    // `decodedContentPath`: the inbox's file holding the capture's content, already decoded, when the
    // payload carries none of its own; the file stays the inbox's.
    virtual QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload,
                                                                  std::optional<QString> decodedContentPath) = 0;

protected:
    CaptureImportTarget() = default;
};

} // namespace tarvel
