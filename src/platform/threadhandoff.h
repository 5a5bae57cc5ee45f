#pragma once

// Marks, for ThreadSanitizer, that what one thread wrote before handing it over through Qt is read by
// another only after the hand-off.
//
// Qt is not built with the tool, so a hand-off through it (QtConcurrent::run, a queued call, a pool's
// start) orders nothing the tool can see: the reader's accesses look unordered with the writer's. Where
// our code hands data over that way, the hand-off is marked at both ends, on an address both know. In a
// build without the tool the marks are nothing.

#include "platform/threadsanitizer.h"

#include <QList>
#include <QObject>

#include <memory>
#include <utility>

namespace tarvel {

#if TARVEL_THREAD_SANITIZER
extern "C" void __tsan_release(void *address);
extern "C" void __tsan_acquire(void *address);
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);

// On the handing thread, after the last write to the data and before it is handed over.
inline void markHandedOver(const void *data) { __tsan_release(const_cast<void *>(data)); }
// On the receiving thread, before the first read.
inline void markReceived(const void *data) { __tsan_acquire(const_cast<void *>(data)); }
#else
inline void markHandedOver(const void *) {}
inline void markReceived(const void *) {}
#endif

// Qt's implicitly shared lists are edited in place once their count of holders reads 1, a count they read
// without ordering: the tool then sees no order between another thread letting its copy go (its release of
// the count) and this thread's edit. Called before a list another thread may have held is edited in place,
// it takes that release on the count's own address, only when the count reads 1: a list still shared is
// copied before the edit, and an order taken then would hide a race of the thread that let go.
template <typename T> void markSoleHolder(const QList<T> &list) {
#if TARVEL_THREAD_SANITIZER
    // A QList is its data pointer alone, whose header starts with the count.
    static_assert(sizeof(QList<T>) == sizeof(QArrayDataPointer<T>));
    auto &data = const_cast<QArrayDataPointer<T> &>(reinterpret_cast<const QArrayDataPointer<T> &>(list));
    if (data.d_ptr() && !data.isShared())
        markReceived(data.d_ptr());
#else
    Q_UNUSED(list);
#endif
}

#if TARVEL_THREAD_SANITIZER
// fn with the mark of its hand-off: every copy or move of it, and every call, first marks it received, as
// Qt moves or copies the function it was handed on the receiving thread before it calls it. A call's end is
// marked too, and received where fn is destroyed: Qt keeps a reference of its own to a queued call until the
// call is posted, counted where the tool cannot see, so the handing thread destroys fn (and what it holds)
// whenever the receiving thread has run the call and let go of it first.
//
// A copy moved from holds no mark and receives nothing: the one handOver moves into Qt is destroyed on the
// handing thread as soon as `start` returns, and when the call had ended by then, its receipt there took
// every write of the call as ordered before the handing thread's next steps, which nothing in Qt orders.
template <typename Fn> class HandedOver final {
public:
    HandedOver(std::shared_ptr<char> handOff, Fn fn)
        : m_handOff(std::move(handOff))
        , m_fn(std::move(fn)) {}
    HandedOver(HandedOver &&other)
        : m_handOff(received(std::move(other.m_handOff)))
        , m_fn(std::move(other.m_fn)) {}
    HandedOver(const HandedOver &other)
        : m_handOff(received(other.m_handOff))
        , m_fn(other.m_fn) {}
    HandedOver &operator=(const HandedOver &) = delete;
    ~HandedOver() {
        if (m_handOff)
            markReceived(m_handOff.get());
    }

    template <typename... Arguments> decltype(auto) operator()(Arguments &&...arguments) {
        markReceived(m_handOff.get());
        const CallEnd end{m_handOff.get()};
        return m_fn(std::forward<Arguments>(arguments)...);
    }

private:
    struct CallEnd {
        const void *handOff;
        ~CallEnd() { markHandedOver(handOff); }
    };

    static std::shared_ptr<char> received(std::shared_ptr<char> handOff) {
        if (handOff)
            markReceived(handOff.get());
        return handOff;
    }

    std::shared_ptr<char> m_handOff;
    Fn m_fn;
};
#endif

// Calls fn with this thread's accesses left out of the tool's record (it leaves out reads and writes alike):
// for a call into Qt that reads or fills objects whose order with other threads only Qt's own locks or
// delivery keep.
template <typename Fn> decltype(auto) withUnrecordedAccesses(Fn fn) {
#if TARVEL_THREAD_SANITIZER
    struct UnrecordedAccesses {
        UnrecordedAccesses() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
        ~UnrecordedAccesses() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
    } const unrecorded;
#endif
    return fn();
}

// Hands fn to another thread with `start` (a callable that gives what it is passed to Qt: a pool's start,
// QtConcurrent::run, a queued call) and returns what start returns. fn, moved, copied or called there,
// sees what this thread wrote before. What Qt makes of fn inside start (a task or a slot object holding
// it: filled here, read by the receiving thread, freed by whichever lets go of it last) is left out of the
// tool's record, as only Qt's delivery orders it.
template <typename Start, typename Fn> decltype(auto) handOver(Start start, Fn fn) {
#if TARVEL_THREAD_SANITIZER
    auto handOff = std::make_shared<char>();
    markHandedOver(handOff.get());
    return withUnrecordedAccesses(
        [&]() -> decltype(auto) { return start(HandedOver<Fn>(std::move(handOff), std::move(fn))); });
#else
    return start(std::move(fn));
#endif
}

// Runs fn on `context`'s thread after the work that thread is doing now (QMetaObject::invokeMethod with a
// queued connection), the hand-off marked.
template <typename Fn> void invokeQueued(QObject *context, Fn fn) {
    handOver(
        [context](auto call) { QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection); },
        std::move(fn));
}

} // namespace tarvel
