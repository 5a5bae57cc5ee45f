#pragma once

#include "platform/softassert.h"
#include "platform/threadhandoff.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvel {

// Identifies one registration with an ObserverList (and so with NotificationCenter, Observable and the
// cancellation callbacks built on it). 0 is never an id.
using ObserverId = quint64;

enum class ObserverDelivery {
    // Called at once when notified on the owner's thread; posted to the owner's thread otherwise.
    DirectOnOwnThread,
    // Always posted to the owner's thread, so the notifier is never re-entered by an observer.
    Queued,
};

// Callbacks bound to an owner QObject: each runs on its owner's thread and is dropped when the owner is
// destroyed, so no callback ever reaches a destroyed observer. Thread-safe: observers may be added,
// removed and notified from any thread. An optional topic lets one list serve many names.
//
// Callbacks run outside the list's lock, so they may add or remove observers, or destroy owners.
template <typename Payload> class ObserverList final {
public:
    using Callback = std::function<void(const Payload &)>;

    ObserverList() = default;
    ~ObserverList() { clear(); }
    Q_DISABLE_COPY_MOVE(ObserverList)

    ObserverId add(QObject *owner, Callback callback, QString topic = {}) {
        Q_ASSERT(owner);
        auto entry = std::make_shared<Entry>();
        entry->owner = owner;
        entry->callback = std::move(callback);
        entry->topic = std::move(topic);

        std::lock_guard lock(m_shared->mutex);
        entry->id = m_shared->nextId++;
        std::weak_ptr<Shared> weakShared = m_shared;
        // A direct connection: runs on the destroying thread while the owner's QObject part still exists.
        entry->ownerWatch = QObject::connect(owner, &QObject::destroyed, [weakShared, id = entry->id] {
            if (const auto shared = weakShared.lock()) {
                std::lock_guard lock(shared->mutex);
                shared->take(id, Retire::Deactivate);
            }
        });
        m_shared->entries.push_back(entry);
        return entry->id;
    }

    // After remove() returns, the callback is not called again, except by a delivery already running on
    // another thread.
    void remove(ObserverId id) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->take(id, Retire::Deactivate);
    }

    void clear() {
        std::lock_guard lock(m_shared->mutex);
        while (!m_shared->entries.empty())
            m_shared->take(m_shared->entries.front()->id, Retire::Deactivate);
    }

    bool contains(ObserverId id) const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->find(id) != m_shared->entries.end();
    }

    int size() const {
        std::lock_guard lock(m_shared->mutex);
        return int(m_shared->entries.size());
    }

    // Delivers to every observer registered with `topic`.
    void notify(const Payload &payload, const QString &topic = {},
                ObserverDelivery delivery = ObserverDelivery::DirectOnOwnThread) {
        std::vector<std::shared_ptr<Entry>> direct;
        {
            std::lock_guard lock(m_shared->mutex);
            for (const auto &entry : m_shared->entries) {
                if (entry->topic == topic)
                    dispatch(entry, payload, delivery, direct);
            }
        }
        runDirect(direct, payload);
    }

    enum class AfterDelivery { Keep, Remove };

    // Delivers to one observer. With Remove it is also taken off the list, yet a delivery posted to another
    // thread still arrives (unless the owner is destroyed first): the form for one-shot callbacks.
    void notifyOne(ObserverId id, const Payload &payload, ObserverDelivery delivery, AfterDelivery after) {
        std::vector<std::shared_ptr<Entry>> direct;
        {
            std::lock_guard lock(m_shared->mutex);
            std::shared_ptr<Entry> entry;
            if (after == AfterDelivery::Remove) {
                entry = m_shared->take(id, Retire::KeepActive);
            } else if (const auto it = m_shared->find(id); it != m_shared->entries.end()) {
                entry = *it;
            }
            if (entry)
                dispatch(entry, payload, delivery, direct);
        }
        runDirect(direct, payload);
    }

private:
    struct Entry {
        ObserverId id = 0;
        QString topic;
        QObject *owner = nullptr;
        Callback callback;
        std::atomic<bool> active{true};
        QMetaObject::Connection ownerWatch;
    };

    enum class Retire { Deactivate, KeepActive };

    struct Shared {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
        ObserverId nextId = 1;

        auto find(ObserverId id) {
            return std::find_if(entries.begin(), entries.end(), [id](const auto &e) { return e->id == id; });
        }

        // Called with the mutex held.
        std::shared_ptr<Entry> take(ObserverId id, Retire retire) {
            const auto it = find(id);
            if (it == entries.end())
                return nullptr;
            std::shared_ptr<Entry> entry = *it;
            entries.erase(it);
            // Qt reads the owner's meta-object here under a lock of its own, which orders the read before
            // the owner's destruction on its own thread, when that comes after.
            withUnrecordedAccesses([&entry] { QObject::disconnect(entry->ownerWatch); });
            if (retire == Retire::Deactivate)
                entry->active = false;
            return entry;
        }
    };

    // Called with the mutex held: the owner cannot finish being destroyed meanwhile, because its destroyed
    // handler needs the same mutex, so reading its thread and posting to it are safe.
    static void dispatch(const std::shared_ptr<Entry> &entry, const Payload &payload,
                         ObserverDelivery delivery, std::vector<std::shared_ptr<Entry>> &direct) {
        if (delivery == ObserverDelivery::DirectOnOwnThread &&
            entry->owner->thread() == QThread::currentThread()) {
            direct.push_back(entry);
            return;
        }
        invokeQueued(entry->owner, [entry, payload] {
            if (entry->active)
                entry->callback(payload);
        });
    }

    static void runDirect(const std::vector<std::shared_ptr<Entry>> &direct, const Payload &payload) {
        for (const auto &entry : direct) {
            if (entry->active)
                entry->callback(payload);
        }
    }

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace tarvel
