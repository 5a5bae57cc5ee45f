#include "media/qtmediamodule/qtmodulethread.h"

#include <QCoreApplication>

namespace tarvel::mediamodule {

QtModuleThread::QtModuleThread(const QString &name) {
    m_thread.setObjectName(name);
    m_thread.start();
    // Qt Multimedia keeps graphics state per thread and frees it as the thread ends, which needs the
    // window system: ended only at the program's exit, after the application is gone, it crashes.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_thread,
                     [this] { stop(); });
}

QtModuleThread::~QtModuleThread() {
    stop();
}

void QtModuleThread::stop() {
    m_thread.quit();
    m_thread.wait();
}

} // namespace tarvel::mediamodule
