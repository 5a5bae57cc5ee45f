#include "library/heldfilepaths.h"

namespace tarvel {

namespace {

void addHolder(QHash<QString, qsizetype> &holders, const QString &path) {
    ++holders[path];
}

void removeHolder(QHash<QString, qsizetype> &holders, const QString &path) {
    const auto found = holders.find(path);
    if (found == holders.end())
        return;
    if (--*found <= 0)
        holders.erase(found);
}

} // namespace

void HeldFilePaths::reset(const QList<Asset> &assets) {
    QHash<QString, qsizetype> holders;
    holders.reserve(assets.size());
    for (const Asset &asset : assets)
        addHolder(holders, asset.filePath);
    QMutexLocker lock(&m_mutex);
    m_holders = std::move(holders);
    m_holderCount = assets.size();
    m_isInStep = true;
}

void HeldFilePaths::markOutOfStep() {
    QMutexLocker lock(&m_mutex);
    m_isInStep = false;
}

void HeldFilePaths::add(const QString &path) {
    QMutexLocker lock(&m_mutex);
    addHolder(m_holders, path);
    ++m_holderCount;
}

void HeldFilePaths::remove(const QString &path) {
    QMutexLocker lock(&m_mutex);
    removeHolder(m_holders, path);
    --m_holderCount;
}

void HeldFilePaths::move(const QString &from, const QString &to) {
    QMutexLocker lock(&m_mutex);
    removeHolder(m_holders, from);
    addHolder(m_holders, to);
}

bool HeldFilePaths::contains(const QString &path) const {
    QMutexLocker lock(&m_mutex);
    return m_holders.contains(path);
}

qsizetype HeldFilePaths::holderCount() const {
    QMutexLocker lock(&m_mutex);
    return m_isInStep ? m_holderCount : -1;
}

} // namespace tarvel
