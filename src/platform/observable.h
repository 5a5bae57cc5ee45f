#pragma once

#include "platform/observerlist.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <utility>

namespace tarvel {

// A value that tells observers when it changes: how a service exposes state that views follow.
// set() publishes only when the new value differs (operator==); mutate() always publishes, for changes made
// in place. Observers are bound to an owner QObject as in ObserverList: each gets the new value on its
// owner's thread (at once on the publishing thread) and is dropped with its owner.
//
// Reading is thread-safe; change the value from one thread (its owner's), so publications stay in order.
//
// Observing does not change the value, so a const Observable can be read and observed but not set: an
// owner that alone may change a value hands out a const reference to it.
template <typename T> class Observable final {
public:
    using Callback = std::function<void(const T &)>;

    explicit Observable(T initial = T{})
        : m_value(std::move(initial)) {}
    Q_DISABLE_COPY_MOVE(Observable)

    T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Returns whether the value changed (and so was published).
    bool set(T value) {
        {
            std::lock_guard lock(m_mutex);
            if (m_value == value)
                return false;
            m_value = value;
        }
        m_observers.notify(value);
        return true;
    }

    // Changes the value in place with fn(T &) and publishes it, changed or not. fn runs under the value's
    // lock, so it must not call back into this Observable.
    template <typename Fn> void mutate(Fn fn) {
        const T published = [&] {
            std::lock_guard lock(m_mutex);
            fn(m_value);
            return m_value;
        }();
        m_observers.notify(published);
    }

    ObserverId observe(QObject *owner, Callback onChange) const {
        return m_observers.add(owner, std::move(onChange));
    }
    void removeObserver(ObserverId id) const { m_observers.remove(id); }

private:
    mutable std::mutex m_mutex;
    T m_value;
    mutable ObserverList<T> m_observers;
};

} // namespace tarvel
