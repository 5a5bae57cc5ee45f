#include "library/heldfilepaths.h"

#include "library/assetlistlease.h"

namespace tarvel {

namespace {

// How many assets the build reads between two checks whether an edit asks for the list.
constexpr qsizetype assetsBetweenChecks = 512;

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

bool HeldFilePaths::needsBuilding() const {
    QMutexLocker lock(&m_mutex);
    return m_state == State::notBuilt;
}

void HeldFilePaths::startBuilding() {
    QMutexLocker lock(&m_mutex);
    m_state = State::building;
}

bool HeldFilePaths::isReady() const {
    QMutexLocker lock(&m_mutex);
    return m_state == State::ready;
}

qsizetype HeldFilePaths::holderCount() const {
    QMutexLocker lock(&m_mutex);
    return m_state == State::ready ? m_holderCount : -1;
}

void HeldFilePaths::listChanged() {
    QMutexLocker lock(&m_mutex);
    ++m_listRevision;
}

bool HeldFilePaths::takesEdit() const {
    // Not made yet, the paths will be made from the list with this edit in it: the build reads no list
    // before the edit has handed it back.
    return m_state == State::ready && m_builtRevision < m_listRevision;
}

void HeldFilePaths::add(const QString &path) {
    QMutexLocker lock(&m_mutex);
    if (!takesEdit())
        return;
    addHolder(m_holders, path);
    ++m_holderCount;
}

void HeldFilePaths::remove(const QString &path) {
    QMutexLocker lock(&m_mutex);
    if (!takesEdit())
        return;
    removeHolder(m_holders, path);
    --m_holderCount;
}

void HeldFilePaths::move(const QString &from, const QString &to) {
    QMutexLocker lock(&m_mutex);
    if (!takesEdit())
        return;
    removeHolder(m_holders, from);
    addHolder(m_holders, to);
}

void HeldFilePaths::build(AssetListLease &lease) {
    lease.read([this](const QList<Asset> &list, const AssetListLease::Reading &reading) {
        // No edit counts a change while the list is read: it takes the list back first.
        const quint64 revision = [this] {
            QMutexLocker lock(&m_mutex);
            return m_listRevision;
        }();
        QHash<QString, qsizetype> holders;
        holders.reserve(list.size());
        for (qsizetype index = 0; index < list.size(); ++index) {
            if (index % assetsBetweenChecks == 0)
                reading.letGoIfAskedBack();
            addHolder(holders, list[index].filePath);
        }
        // Published before the list is let go of, so that every edit after this one finds the paths made.
        QMutexLocker lock(&m_mutex);
        m_holders = std::move(holders);
        m_holderCount = list.size();
        m_builtRevision = revision;
        m_state = State::ready;
        m_built.wakeAll();
        return true;
    });
}

bool HeldFilePaths::contains(const QString &path) const {
    QMutexLocker lock(&m_mutex);
    while (m_state == State::building)
        m_built.wait(&m_mutex);
    return m_holders.contains(path);
}

} // namespace tarvel
