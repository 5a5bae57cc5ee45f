#pragma once

#include <thread>

namespace tarvel {

// Reads what the process set-up (Application::configureProcess) reads from disk — the design tokens, the
// user defaults' file — on a thread of its own while Qt connects to the display, so the main thread finds
// it read. Only plain data and Qt's own caches are filled there: every QObject is still made on the main
// thread. Made first thing in main(), before the QApplication; destroying it waits for the thread.
class ProcessSetupPreload final {
public:
    ProcessSetupPreload();

    // Returns once the reading is done.
    void wait();

private:
    std::jthread m_reading;
};

} // namespace tarvel
