#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tarvel::test {

// Keeps every core busy with work of its own while it lives, `threadsPerCore` threads on each.
class LoadedMachine final {
public:
    explicit LoadedMachine(unsigned threadsPerCore = 1) {
        for (unsigned thread = 0; thread < threadsPerCore * std::max(2u, std::thread::hardware_concurrency()); ++thread)
            m_threads.emplace_back([this] {
                unsigned spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins * 1664525u + 1013904223u;
                m_spins += spins;
            });
    }
    ~LoadedMachine() {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    Q_DISABLE_COPY_MOVE(LoadedMachine)

private:
    std::atomic_bool m_stop = false;
    std::atomic_uint m_spins = 0;
    std::vector<std::thread> m_threads;
};

} // namespace tarvel::test
