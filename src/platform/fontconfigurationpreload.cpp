#include "platform/fontconfigurationpreload.h"

#include <fontconfig/fontconfig.h>

namespace tarvel {

FontConfigurationPreload::FontConfigurationPreload()
    : m_reading([this] {
        FcInit();
        std::unique_lock lock(m_mutex);
        m_decided.wait(lock, [this] { return m_isDecided; });
        const std::function<void()> work = std::move(m_work);
        lock.unlock();
        if (work)
            work();
    }) {
}

FontConfigurationPreload::~FontConfigurationPreload() { wait(); }

void FontConfigurationPreload::runAfterReading(std::function<void()> work) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_isDecided)
            return;
        m_isDecided = true;
        m_work = std::move(work);
    }
    m_decided.notify_one();
}

void FontConfigurationPreload::wait() {
    runAfterReading({}); // nothing more, if no work was given: the thread may end once the reading is done
    if (m_reading.joinable())
        m_reading.join();
}

} // namespace tarvel
