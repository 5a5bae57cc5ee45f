/*
 * Holds accepted sockets until they can be served and reads just enough from each to tell whether
 * it has spoken. A socket is watched from the moment it is pushed; once it has spoken the watch is
 * switched off, and that switched-off watch is itself the mark the other methods test. A
 * connection leaves either handed over with its descriptor open, or closed after a reset, to yield
 * its place, or with the queue. Each way out goes through release, which drops the notifier.
 */
#include "services/waitingconnectionqueue.h"

#include "platform/clock.h"
#include "platform/descriptornotifier.h"
#include "services/capturebridgebudgets.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace tarvel {

namespace {

// The blank line that ends an HTTP header. Searching all bytes so far finds it even when it
// arrives split over two reads.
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
        // Closed first, because release clears the notifier pointer.
        waiting.notifier->closeDescriptor();
        release(waiting);
    }
}

bool WaitingConnectionQueue::Waiting::hasSpoken() const {
    // Read no more once it has.
    return !notifier->isWatchedForReading();
}

bool WaitingConnectionQueue::hasSpoken() const {
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                       [](const Waiting &waiting) { return waiting.hasSpoken(); });
}

void WaitingConnectionQueue::push(qintptr descriptor) {
    auto *notifier = new DescriptorNotifier(int(descriptor), this);
    // The time of acceptance goes into lastHeardAt, so a client that stays silent has a deadline
    // from the start, while firstHeardAt stays invalid.
    m_waiting.push_back({notifier, QByteArray(), QDateTime(), m_clock.now()});
    connect(notifier, &DescriptorNotifier::readable, this, [this, notifier] { readFirstBytes(notifier); });
    notifier->setWatched(true, false);
}

void WaitingConnectionQueue::readFirstBytes(DescriptorNotifier *notifier) {
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(), [notifier](const Waiting &waiting) {
        return waiting.notifier == notifier;
    });
    // The connection may have left the queue while its notifier still waits for deletion.
    if (found == m_waiting.end())
        return;
    Waiting &waiting = *found;
    const qsizetype had = waiting.firstBytes.size();
    // The buffer grows to the limit so recv can write into it, then shrinks to what arrived: with
    // 3000 bytes held there is room for 5192, and a failed read restores 3000. The room is never
    // zero, as a full buffer ends the watch; a zero-length read would look like an ended
    // connection.
    waiting.firstBytes.resize(maxFirstBytes);
    const ssize_t count = ::recv(notifier->descriptor(), waiting.firstBytes.data() + had,
                                 size_t(maxFirstBytes - had), MSG_DONTWAIT);
    waiting.firstBytes.resize(had + std::max<ssize_t>(count, 0));
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        // Reset before it was served: nobody is left to answer.
        notifier->closeDescriptor();
        release(waiting);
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
        // Switched off before the signal, so a receiver already finds the connection spoken. The
        // receiver may also take it from the queue, so `waiting` must not be used after the emit.
        notifier->setWatched(false, false);
        emit spoken();
    }
}

WaitingConnectionQueue::Taken WaitingConnectionQueue::takeNext() {
    // The search runs in order of arrival, so of several that have spoken the one accepted first
    // is taken.
    auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                             [](const Waiting &waiting) { return waiting.hasSpoken(); });
    if (next == m_waiting.end())
        next = m_waiting.begin();
    Waiting taken = std::move(*next);
    m_waiting.erase(next);
    // Read before release clears the notifier. The descriptor stays open and now belongs to the
    // caller.
    const qintptr descriptor = taken.notifier->descriptor();
    release(taken);
    return {descriptor, std::move(taken.firstBytes), taken.firstHeardAt, taken.lastHeardAt};
}

QDateTime WaitingConnectionQueue::yieldsPlaceAt(const Waiting &waiting) const {
    return m_budgets.headerYieldsPlaceAt(waiting.firstHeardAt, waiting.lastHeardAt);
}

std::optional<QDateTime> WaitingConnectionQueue::firstYieldsPlaceAt() const {
    std::optional<QDateTime> first;
    for (const Waiting &waiting : m_waiting) {
        if (waiting.hasSpoken())
            continue;
        const QDateTime at = yieldsPlaceAt(waiting);
        if (!first || at < *first)
            first = at;
    }
    return first;
}

// Does not check that the deadline has passed; the caller compares firstYieldsPlaceAt with the
// time first. On equal deadlines the earlier arrival is closed.
void WaitingConnectionQueue::closeFirstToYield() {
    auto first = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (!it->hasSpoken() && (first == m_waiting.end() || yieldsPlaceAt(*it) < yieldsPlaceAt(*first)))
            first = it;
    }
    if (first == m_waiting.end())
        return;
    first->notifier->closeDescriptor();
    release(*first);
    m_waiting.erase(first);
}

void WaitingConnectionQueue::release(Waiting &waiting) {
    // It may be the notifier whose signal is being delivered.
    waiting.notifier->setWatched(false, false);
    waiting.notifier->deleteLater();
    waiting.notifier = nullptr;
}

} // namespace tarvel
