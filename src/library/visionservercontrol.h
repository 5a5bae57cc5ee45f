#pragma once

#include <QCoro/QCoroTask>

namespace tarvel {

// The vision inference server as the library manager drives it: warmed up when a library opens, stopped
// when it closes. Neither call fails to its caller.
class VisionServerControl {
public:
    virtual ~VisionServerControl() = default;

    // Installs the label analysis's result handler and, when a downloaded vision model is selected, starts
    // the server in the background (cancelling an earlier start-up). Returns without waiting for the server.
    virtual QCoro::Task<void> prestartVisionServer() = 0;
    // Stops the server, discarding a start still in progress, and returns once the process is gone.
    virtual QCoro::Task<void> stopServer() = 0;

protected:
    VisionServerControl() = default;
};

} // namespace tarvel
