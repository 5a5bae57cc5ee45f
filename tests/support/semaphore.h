#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvel::test {

// A counting semaphore over the standard library's mutex and condition, for tests that hold a thread at a
// gate. QSemaphore would do the same, but when it is contended it waits and wakes inside Qt, where
// ThreadSanitizer sees neither, and the tool then reports races between the work it orders.
class Semaphore final {
public:
    Semaphore() = default;
    // Waits for a thread still on its way out of acquire() or release(), which another thread's wake-up
    // can let the owner reach before that thread has let go of the lock.
    ~Semaphore() { std::lock_guard lock(m_mutex); }
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // Waits until `count` permits are free, and takes them.
    void acquire(int count = 1) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_available >= count; });
        m_available -= count;
    }

    // As acquire(), but gives up (and takes none) once `timeout` has passed.
    bool tryAcquire(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [&] { return m_available >= count; }))
            return false;
        m_available -= count;
        return true;
    }

    // Wakes the waiters under the lock: a waiter that takes the permits may destroy this at once.
    void release(int count = 1) {
        std::lock_guard lock(m_mutex);
        m_available += count;
        m_changed.notify_all();
    }

    int available() const {
        std::lock_guard lock(m_mutex);
        return m_available;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_available = 0;
};

} // namespace tarvel::test
