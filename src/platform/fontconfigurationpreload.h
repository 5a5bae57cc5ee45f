#pragma once

#include <thread>

namespace tarvel {

// Reads the system's font configuration (fontconfig's files and font caches, several milliseconds) on a
// thread of its own while the rest of the start-up runs, instead of on the main thread at the first
// font the window asks for. Qt's font database then finds it read. Made first thing in main(); wait()
// before anything asks for a font. Destroying it waits as well.
class FontConfigurationPreload final {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();

    FontConfigurationPreload(const FontConfigurationPreload &) = delete;
    FontConfigurationPreload &operator=(const FontConfigurationPreload &) = delete;

    // Returns once the configuration is read; at once on later calls.
    void wait();

private:
    std::thread m_reading;
};

} // namespace tarvel
