#include "platform/fontconfigurationpreload.h"

#include <fontconfig/fontconfig.h>

namespace tarvel {

FontConfigurationPreload::FontConfigurationPreload()
    : m_reading([] { FcInit(); }) {
}

FontConfigurationPreload::~FontConfigurationPreload() { wait(); }

void FontConfigurationPreload::wait() {
    if (m_reading.joinable())
        m_reading.join();
}

} // namespace tarvel
