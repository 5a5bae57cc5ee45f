#pragma once

#include "platform/actorexecutor.h"
#include "platform/clock.h"
#include "platform/scheduledcall.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvel {

// How short of memory the system is.
enum class MemoryPressureLevel { normal, warning, critical };

// Watches how short of memory the system is, on a thread of its own, and calls its handler there each time
// the level changes: memory caches give their memory back on a warning or a critical level before the
// kernel starts reclaiming or killing. The kernel's pressure stall information ("/proc/pressure/memory")
// is read where the kernel offers it, else the share of available memory in "/proc/meminfo".
class MemoryPressureWatcher final {
public:
    using Handler = std::function<void(MemoryPressureLevel)>;
    using Probe = std::function<MemoryPressureLevel()>;

    // Nothing is watched until startPolling(); report() works at once. `name` names the thread.
    MemoryPressureWatcher(const QString &name, Handler handler);
    // Stops polling and waits for a handler that is running to return.
    ~MemoryPressureWatcher();
    Q_DISABLE_COPY_MOVE(MemoryPressureWatcher)

    // Reads the level with `probe` every `interval` on `clock` and calls the handler when it differs from
    // the level last seen (the watcher starts at normal, so a normal system reports nothing).
    void startPolling(Clock &clock, std::chrono::milliseconds interval, Probe probe = &readSystemLevel);
    void stopPolling();

    // Calls the handler with `level` on the watcher's thread as if the system had reported it, and returns
    // once the handler has run.
    void report(MemoryPressureLevel level);

    // The level the system is at now; normal when neither source can be read.
    static MemoryPressureLevel readSystemLevel();
    // The level in the text of "/proc/pressure/memory"; none when it holds no "some" line.
    static std::optional<MemoryPressureLevel> levelFromPressureStall(const QByteArray &text);
    // The level in the text of "/proc/meminfo"; none without both MemTotal and MemAvailable.
    static std::optional<MemoryPressureLevel> levelFromMemInfo(const QByteArray &text);

private:
    // Run on the watcher's thread only.
    void deliver(MemoryPressureLevel level);
    void poll(Clock &clock, std::chrono::milliseconds interval, const Probe &probe);

    Handler m_handler;
    MemoryPressureLevel m_lastLevel = MemoryPressureLevel::normal; // watcher's thread only
    ScheduledCall m_nextPoll;                                      // watcher's thread only
    ActorExecutor m_queue; // last member: its thread stops before the state it runs on goes
};

} // namespace tarvel
