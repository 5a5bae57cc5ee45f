#pragma once

#include "model/webcaptureerrorcode.h"

#include <QString>

#include <optional>

namespace tarvel {

// `notSaved`: the capture could not be written to the disk, or a full-page capture's frame could not be held
// beside those already waiting, and it was not kept; the sender may try again.
// `busy`: the captures waiting for their import hold as much content as the inbox keeps; the sender tries
// again once some are imported.
enum class CaptureEnqueueStatus { queued, duplicate, invalid, notSaved, busy };

// The inbox's answer to a capture handed over by the bridge, which turns it into the reply.
struct CaptureEnqueueResult {
    CaptureEnqueueStatus status = CaptureEnqueueStatus::queued;
    QString captureID; // as sent; for a completed full-page capture the id of the stitched one
    QString message;
    std::optional<WebCaptureErrorCode> errorCode; // none when queued

    bool operator==(const CaptureEnqueueResult &) const = default;
};

} // namespace tarvel
