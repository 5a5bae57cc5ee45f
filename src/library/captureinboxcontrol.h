#pragma once

#include <QCoro/QCoroTask>

namespace tarvel {

// The persistent inbox of captures from the browser extension, resumed once a library is open.
class CaptureInboxControl {
public:
    virtual ~CaptureInboxControl() = default;

    // Starts importing the pending captures unless that is already under way or nothing is pending.
    virtual QCoro::Task<void> startProcessingIfNeeded() = 0;

protected:
    CaptureInboxControl() = default;
};

} // namespace tarvel
