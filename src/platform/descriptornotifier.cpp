#include "platform/descriptornotifier.h"

#include <QHash>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <utility>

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

    // Watches the notifier's descriptor for what it asks, or takes it out of the set when it asks nothing.
    void update(DescriptorNotifier *notifier) {
        const int descriptor = notifier->m_descriptor;
        const quint32 events =
            (notifier->m_read ? quint32(EPOLLIN) : 0u) | (notifier->m_write ? quint32(EPOLLOUT) : 0u);
        const auto found = m_watches.find(descriptor);
        const bool watched = found != m_watches.end() && found->notifier == notifier;
        if (watched && found->events == events)
            return;
        epoll_event event{};
        event.events = events;
        event.data.fd = descriptor;
        if (events == 0) {
            // Another notifier may have taken the descriptor over since this one let it go.
            if (watched) {
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, &event);
                m_watches.erase(found);
            }
            return;
        }
        if (::epoll_ctl(m_epoll, watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, descriptor, &event) != 0 &&
            errno == EEXIST)
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, descriptor, &event);
        m_watches.insert(descriptor, Watch{notifier, events});
    }

private:
    struct Watch {
        DescriptorNotifier *notifier = nullptr;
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

    // The notifier watching `descriptor` for `events`, looked up afresh each time: what a notifier's receiver
    // does may change what it watches, or delete it or others.
    DescriptorNotifier *watching(int descriptor, quint32 events) const {
        const auto found = m_watches.constFind(descriptor);
        return found != m_watches.constEnd() && (found->events & events) ? found->notifier : nullptr;
    }

    void dispatch() {
        m_dispatching = true;
        std::array<epoll_event, readyPerWakeUp> ready{};
        const int count = ::epoll_wait(m_epoll, ready.data(), int(ready.size()), 0);
        for (int i = 0; i < count; ++i) {
            const int descriptor = ready[size_t(i)].data.fd;
            const quint32 events = ready[size_t(i)].events;
            if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                if (DescriptorNotifier *notifier = watching(descriptor, EPOLLIN))
                    emit notifier->readable();
            }
            if (events & (EPOLLOUT | EPOLLERR)) {
                if (DescriptorNotifier *notifier = watching(descriptor, EPOLLOUT))
                    emit notifier->writable();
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

DescriptorNotifier::DescriptorNotifier(int descriptor, QObject *parent)
    : QObject(parent)
    , m_set(ThreadSet::acquire())
    , m_descriptor(descriptor) {
}

DescriptorNotifier::~DescriptorNotifier() {
    setWatched(false, false);
    m_set->release();
}

void DescriptorNotifier::setWatched(bool read, bool write) {
    if (m_descriptor < 0 || (read == m_read && write == m_write))
        return;
    m_read = read;
    m_write = write;
    m_set->update(this);
}

void DescriptorNotifier::closeDescriptor() {
    if (m_descriptor < 0)
        return;
    setWatched(false, false);
    ::close(std::exchange(m_descriptor, -1));
}

} // namespace tarvel
