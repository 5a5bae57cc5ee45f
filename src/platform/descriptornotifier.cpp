#include "platform/descriptornotifier.h"

#include <QHash>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <sys/epoll.h>
#include <unistd.h>

namespace tarvel {

// The epoll set of one thread's notifiers, there while any exists.
class DescriptorNotifier::ThreadSet final : public QObject {
public:
    static ThreadSet *acquire() {
        if (!current)
            current = new ThreadSet;
        ++current->m_users;
        return current;
    }

    void release() {
        if (--m_users > 0 || m_dispatching)
            return;
        current = nullptr;
        delete this;
    }

    void setEnabled(DescriptorNotifier *notifier, bool enabled) {
        Watch &watch = m_watches[notifier->m_descriptor];
        DescriptorNotifier *&slot = notifier->m_type == Type::read ? watch.reader : watch.writer;
        if (enabled)
            slot = notifier;
        else if (slot == notifier)
            slot = nullptr;
        update(notifier->m_descriptor, watch);
    }

private:
    struct Watch {
        DescriptorNotifier *reader = nullptr;
        DescriptorNotifier *writer = nullptr;
        quint32 events = 0; // what the epoll set holds for the descriptor
    };

    // Ready descriptors handled on one wake-up of the thread; level-triggered readiness puts those handled at
    // the back of the set's ready list, so every ready descriptor has its turn.
    static constexpr int readyPerWakeUp = 32;

    ThreadSet()
        : m_epoll(::epoll_create1(EPOLL_CLOEXEC)) {
        m_ready = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
        connect(m_ready, &QSocketNotifier::activated, this, &ThreadSet::dispatch);
    }

    ~ThreadSet() override {
        delete m_ready;
        ::close(m_epoll);
    }

    void update(int descriptor, Watch &watch) {
        const quint32 events =
            (watch.reader ? quint32(EPOLLIN) : 0u) | (watch.writer ? quint32(EPOLLOUT) : 0u);
        if (events == watch.events) {
            if (events == 0)
                m_watches.remove(descriptor);
            return;
        }
        epoll_event event{};
        event.events = events;
        event.data.fd = descriptor;
        if (events == 0) {
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, &event);
            m_watches.remove(descriptor);
            return;
        }
        // A descriptor closed while watched left the set by itself; its number may be back for another.
        const int operation = watch.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        if (::epoll_ctl(m_epoll, operation, descriptor, &event) != 0) {
            if (errno == EEXIST)
                ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, descriptor, &event);
            else if (errno == ENOENT)
                ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event);
        }
        watch.events = events;
    }

    void dispatch() {
        m_dispatching = true;
        std::array<epoll_event, readyPerWakeUp> ready{};
        const int count = ::epoll_wait(m_epoll, ready.data(), int(ready.size()), 0);
        for (int i = 0; i < count; ++i) {
            const int descriptor = ready[size_t(i)].data.fd;
            const quint32 events = ready[size_t(i)].events;
            // Looked up afresh each time: what a notifier's receiver does may disable or delete the others.
            const auto reader = [&]() -> DescriptorNotifier * {
                const auto found = m_watches.constFind(descriptor);
                return found == m_watches.constEnd() ? nullptr : found->reader;
            };
            const auto writer = [&]() -> DescriptorNotifier * {
                const auto found = m_watches.constFind(descriptor);
                return found == m_watches.constEnd() ? nullptr : found->writer;
            };
            if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                if (DescriptorNotifier *notifier = reader())
                    emit notifier->activated();
            }
            if (events & (EPOLLOUT | EPOLLERR)) {
                if (DescriptorNotifier *notifier = writer())
                    emit notifier->activated();
            }
        }
        m_dispatching = false;
        // The last notifier went while its activation was delivered; the signal that called here is still
        // being emitted.
        if (m_users == 0) {
            current = nullptr;
            deleteLater();
        }
    }

    static thread_local ThreadSet *current;

    int m_epoll;
    QSocketNotifier *m_ready;
    int m_users = 0;
    bool m_dispatching = false;
    QHash<int, Watch> m_watches;
};

thread_local DescriptorNotifier::ThreadSet *DescriptorNotifier::ThreadSet::current = nullptr;

DescriptorNotifier::DescriptorNotifier(int descriptor, Type type, QObject *parent)
    : QObject(parent)
    , m_set(ThreadSet::acquire())
    , m_descriptor(descriptor)
    , m_type(type) {
    setEnabled(true);
}

DescriptorNotifier::~DescriptorNotifier() {
    setEnabled(false);
    m_set->release();
}

void DescriptorNotifier::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_set->setEnabled(this, enabled);
}

} // namespace tarvel
