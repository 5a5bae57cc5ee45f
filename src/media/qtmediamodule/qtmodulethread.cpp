/*
 * Runs a named thread from construction until stop(), which the destructor may safely repeat after
 * an earlier call.
 */
#include "media/qtmediamodule/qtmodulethread.h"

namespace tarvel::mediamodule {

QtModuleThread::QtModuleThread(const QString &name) {
    m_thread.setObjectName(name);
    m_thread.start();
}

QtModuleThread::~QtModuleThread() {
    stop();
}

void QtModuleThread::stop() {
    m_thread.quit();
    m_thread.wait();
}

} // namespace tarvel::mediamodule
