#pragma once

#include <QThread>

namespace tarvel::mediamodule {

// A thread of the module that serves every player until the application's event loop ends.
class QtModuleThread final {
public:
    explicit QtModuleThread(const QString &name);
    ~QtModuleThread();
    QThread &thread() { return m_thread; }

private:
    void stop();

    QThread m_thread;
};

} // namespace tarvel::mediamodule
