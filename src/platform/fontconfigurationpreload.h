#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvel {

// Reads the system's font configuration (fontconfig's files and font caches, several milliseconds) on a
// thread of its own while the rest of the start-up runs, instead of on the main thread at the first
// font the window asks for. Qt's font database then finds it read. The same thread can go on with work
// that needs the configuration (filling Qt's font database, once the QGuiApplication exists). Made
// first thing in main(); wait() before anything asks for a font. Destroying it waits as well.
class FontConfigurationPreload final {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();

    FontConfigurationPreload(const FontConfigurationPreload &) = delete;
    FontConfigurationPreload &operator=(const FontConfigurationPreload &) = delete;

    // Has the thread run `work` once the configuration is read. Only the first call counts, and only
    // before wait(): after it the thread has ended and `work` is dropped.
    void runAfterReading(std::function<void()> work);

    // Returns once the configuration is read and the work given is done; at once on later calls.
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_decided;
    bool m_isDecided = false;     // guarded by m_mutex
    std::function<void()> m_work; // guarded by m_mutex
    std::thread m_reading;
};

} // namespace tarvel
