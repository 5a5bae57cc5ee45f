#include "services/waitingconnectionqueue.h"

#include <QSocketNotifier>

#include <algorithm>

#include <unistd.h>

namespace tarvel {

WaitingConnectionQueue::WaitingConnectionQueue(QObject *parent)
    : QObject(parent) {
}

WaitingConnectionQueue::~WaitingConnectionQueue() {
    for (Waiting &waiting : m_waiting) {
        stopWatching(waiting);
        ::close(int(waiting.descriptor));
    }
}

bool WaitingConnectionQueue::hasSpoken() const {
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                       [](const Waiting &waiting) { return !waiting.firstBytes; });
}

void WaitingConnectionQueue::push(qintptr descriptor) {
    auto *firstBytes = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    m_waiting.push_back({descriptor, firstBytes});
    connect(firstBytes, &QSocketNotifier::activated, this, [this, firstBytes] {
        const auto found =
            std::find_if(m_waiting.begin(), m_waiting.end(),
                         [firstBytes](const Waiting &waiting) { return waiting.firstBytes == firstBytes; });
        if (found == m_waiting.end())
            return;
        // Nothing is read here: the bytes stay for the connection that serves it.
        stopWatching(*found);
        emit spoken();
    });
}

qintptr WaitingConnectionQueue::takeNext() {
    auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                             [](const Waiting &waiting) { return !waiting.firstBytes; });
    if (next == m_waiting.end())
        next = m_waiting.begin();
    Waiting taken = *next;
    m_waiting.erase(next);
    stopWatching(taken);
    return taken.descriptor;
}

void WaitingConnectionQueue::stopWatching(Waiting &waiting) {
    if (!waiting.firstBytes)
        return;
    // It may be the notifier whose signal is being delivered.
    waiting.firstBytes->setEnabled(false);
    waiting.firstBytes->deleteLater();
    waiting.firstBytes = nullptr;
}

} // namespace tarvel
