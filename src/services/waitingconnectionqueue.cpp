#include "services/waitingconnectionqueue.h"

#include "platform/clock.h"
#include "platform/descriptornotifier.h"
#include "services/capturebridgebudgets.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace tarvel {

namespace {

bool hasWholeHeader(const QByteArray &bytes) {
    return bytes.contains("\r\n\r\n");
}

} // namespace

WaitingConnectionQueue::WaitingConnectionQueue(Clock &clock, const CaptureBridgeBudgets &budgets,
                                               QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_budgets(budgets) {
}

WaitingConnectionQueue::~WaitingConnectionQueue() {
    for (Waiting &waiting : m_waiting) {
        stopReading(waiting);
        ::close(int(waiting.descriptor));
    }
}

bool WaitingConnectionQueue::hasSpoken() const {
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                       [](const Waiting &waiting) { return !waiting.reader; });
}

void WaitingConnectionQueue::push(qintptr descriptor) {
    auto *reader = new DescriptorNotifier(int(descriptor), DescriptorNotifier::Type::read, this);
    m_waiting.push_back({descriptor, reader, QByteArray(), QDateTime(), m_clock.now()});
    connect(reader, &DescriptorNotifier::activated, this, [this, reader] { readFirstBytes(reader); });
}

void WaitingConnectionQueue::readFirstBytes(DescriptorNotifier *reader) {
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [reader](const Waiting &waiting) { return waiting.reader == reader; });
    if (found == m_waiting.end())
        return;
    Waiting &waiting = *found;
    const qsizetype had = waiting.firstBytes.size();
    waiting.firstBytes.resize(maxFirstBytes);
    const ssize_t count = ::recv(int(waiting.descriptor), waiting.firstBytes.data() + had,
                                 size_t(maxFirstBytes - had), MSG_DONTWAIT);
    waiting.firstBytes.resize(had + std::max<ssize_t>(count, 0));
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        // Reset before it was served: nobody is left to answer.
        stopReading(waiting);
        ::close(int(waiting.descriptor));
        m_waiting.erase(found);
        return;
    }
    if (count > 0) {
        waiting.lastHeardAt = m_clock.now();
        if (!waiting.firstHeardAt.isValid())
            waiting.firstHeardAt = waiting.lastHeardAt;
    }
    // An ended connection has spoken too: it is owed its answer.
    if (count == 0 || hasWholeHeader(waiting.firstBytes) || waiting.firstBytes.size() >= maxFirstBytes) {
        stopReading(waiting);
        emit spoken();
    }
}

WaitingConnectionQueue::Taken WaitingConnectionQueue::takeNext() {
    auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                             [](const Waiting &waiting) { return !waiting.reader; });
    if (next == m_waiting.end())
        next = m_waiting.begin();
    Waiting taken = std::move(*next);
    m_waiting.erase(next);
    stopReading(taken);
    return {taken.descriptor, std::move(taken.firstBytes), taken.firstHeardAt, taken.lastHeardAt};
}

QDateTime WaitingConnectionQueue::yieldsPlaceAt(const Waiting &waiting) const {
    return m_budgets.headerYieldsPlaceAt(waiting.firstHeardAt, waiting.lastHeardAt);
}

std::optional<QDateTime> WaitingConnectionQueue::firstYieldsPlaceAt() const {
    std::optional<QDateTime> first;
    for (const Waiting &waiting : m_waiting) {
        if (!waiting.reader)
            continue;
        const QDateTime at = yieldsPlaceAt(waiting);
        if (!first || at < *first)
            first = at;
    }
    return first;
}

void WaitingConnectionQueue::closeFirstToYield() {
    auto first = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->reader && (first == m_waiting.end() || yieldsPlaceAt(*it) < yieldsPlaceAt(*first)))
            first = it;
    }
    if (first == m_waiting.end())
        return;
    stopReading(*first);
    ::close(int(first->descriptor));
    m_waiting.erase(first);
}

void WaitingConnectionQueue::stopReading(Waiting &waiting) {
    if (!waiting.reader)
        return;
    // It may be the notifier whose signal is being delivered.
    waiting.reader->setEnabled(false);
    waiting.reader->deleteLater();
    waiting.reader = nullptr;
}

} // namespace tarvel
