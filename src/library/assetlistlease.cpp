/*
 * Passes one list between a reading build and an editing manager, under one mutex and condition
 * variable. startReading() moves it from m_waiting to m_reading; askBack() clears m_waiting and
 * waits out a running read, and handBack() refills it. Once set, m_ended stays set.
 */
#include "library/assetlistlease.h"

namespace tarvel {

AssetListLease::AssetListLease(QList<Asset> list, HandBack handBack)
    : m_handBack(handBack)
    , m_waiting(std::move(list)) {
}

void AssetListLease::Reading::letGoIfAskedBack() const {
    if (!isAskedBack())
        return;
    // read() calls this again on catching the throw, which then leaves a list handed back
    // meanwhile untouched.
    m_lease.stopReading(false);
    throw CancellationError();
}

const QList<Asset> *AssetListLease::startReading() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting || m_ended; });
    if (m_ended)
        return nullptr;
    m_reading = std::move(*m_waiting);
    // A moved-from optional still counts as filled, so without this the next wait would pass at
    // once.
    m_waiting.reset();
    m_isReading = true;
    return &m_reading;
}

void AssetListLease::stopReading(bool finished) {
    const std::lock_guard lock(m_mutex);
    // Dropped under the lock: the manager changes the list only after taking it.
    m_reading = {};
    m_isReading = false;
    m_ended = m_ended || finished;
    m_changed.notify_all();
}

void AssetListLease::askBack() {
    std::unique_lock lock(m_mutex);
    if (m_ended)
        return;
    m_askedBack.store(true, std::memory_order_release);
    m_waiting.reset();
    m_changed.wait(lock, [this] { return !m_isReading; });
    if (m_handBack == HandBack::notWanted) {
        m_ended = true;
        m_changed.notify_all();
    }
}

bool AssetListLease::handBack(const QList<Asset> &list) {
    const std::lock_guard lock(m_mutex);
    if (m_ended)
        return false;
    m_waiting = list;
    // Left set, it would make the next reading give up at its first check.
    m_askedBack.store(false, std::memory_order_release);
    m_changed.notify_all();
    return true;
}

} // namespace tarvel
