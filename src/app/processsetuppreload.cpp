#include "app/processsetuppreload.h"

#include "design/designtokenstore.h"
#include "platform/apppaths.h"
#include "platform/crashreporter.h"
#include "platform/userdefaults.h"

#include <QThread>

namespace tarvel {

ProcessSetupPreload::ProcessSetupPreload() {
    // Qt takes the first thread that asks for its QThread as the main thread; that must be this one, not
    // the reading thread (whose QFile and QSettings ask too).
    QThread::currentThread();
    m_reading = std::jthread([] {
        UserDefaults::readAhead(AppPaths::userDefaultsFile());
        CrashReporter::loadUnwinder();
        // Built once, whichever thread asks first; the main thread's first ask waits for this one.
        DesignTokenStore::shared();
    });
}

void ProcessSetupPreload::wait() {
    if (m_reading.joinable())
        m_reading.join();
}

} // namespace tarvel
