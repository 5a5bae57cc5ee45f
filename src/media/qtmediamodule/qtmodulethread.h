#pragma once

#include <QThread>

namespace tarvel::mediamodule {

// A thread of the module that serves every player until it is stopped, as the application ends.
class QtModuleThread final {
public:
    explicit QtModuleThread(const QString &name);
    ~QtModuleThread();
    QThread &thread() { return m_thread; }

    // Ends the thread and waits for it; what was posted to it before is delivered first, deletions included.
    // Qt Multimedia keeps graphics state per thread and frees it as the thread ends, which needs the window
    // system: stopped only at the program's exit, after the application is gone, it crashes.
    void stop();

private:
    QThread m_thread;
};

} // namespace tarvel::mediamodule
