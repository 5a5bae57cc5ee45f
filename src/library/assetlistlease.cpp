#include "library/assetlistlease.h"

namespace tarvel {

AssetListLease::AssetListLease(QList<Asset> list, HandBack handBack)
    : m_handBack(handBack)
    , m_waiting(std::move(list)) {
}

void AssetListLease::Reading::letGoIfAskedBack() const {
    if (!isAskedBack())
        return;
    m_lease.stopReading(false);
    throw CancellationError();
}

const QList<Asset> *AssetListLease::startReading() {
    QMutexLocker lock(&m_mutex);
    while (!m_waiting && !m_ended)
        m_changed.wait(&m_mutex);
    if (m_ended)
        return nullptr;
    m_reading = std::move(*m_waiting);
    m_waiting.reset();
    m_isReading = true;
    return &m_reading;
}

void AssetListLease::stopReading(bool finished) {
    QMutexLocker lock(&m_mutex);
    // Dropped under the lock: the manager changes the list only after taking it.
    m_reading = {};
    m_isReading = false;
    m_ended = m_ended || finished;
    m_changed.wakeAll();
}

void AssetListLease::askBack() {
    QMutexLocker lock(&m_mutex);
    if (m_ended)
        return;
    m_askedBack.store(true, std::memory_order_release);
    m_waiting.reset();
    while (m_isReading)
        m_changed.wait(&m_mutex);
    if (m_handBack == HandBack::notWanted) {
        m_ended = true;
        m_changed.wakeAll();
    }
}

bool AssetListLease::handBack(const QList<Asset> &list) {
    QMutexLocker lock(&m_mutex);
    if (m_ended)
        return false;
    m_waiting = list;
    m_askedBack.store(false, std::memory_order_release);
    m_changed.wakeAll();
    return true;
}

} // namespace tarvel
