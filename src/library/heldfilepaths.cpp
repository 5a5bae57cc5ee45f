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

bool HeldFilePaths::needsBuilding() const {
    const std::lock_guard lock(m_mutex);
    return m_state == State::notBuilt;
}

void HeldFilePaths::startBuilding() {
    const std::lock_guard lock(m_mutex);
    m_state = State::building;
    m_editsDuringBuild.clear();
}

bool HeldFilePaths::isReady() const {
    const std::lock_guard lock(m_mutex);
    return m_state == State::ready;
}

qsizetype HeldFilePaths::holderCount() const {
    const std::lock_guard lock(m_mutex);
    return m_state == State::ready ? m_holderCount : -1;
}

void HeldFilePaths::add(const QString &path) {
    edit({std::nullopt, path});
}

void HeldFilePaths::remove(const QString &path) {
    edit({path, std::nullopt});
}

void HeldFilePaths::move(const QString &from, const QString &to) {
    edit({from, to});
}

void HeldFilePaths::edit(Edit edit) {
    const std::lock_guard lock(m_mutex);
    switch (m_state) {
    case State::notBuilt:
        return; // the build to come reads the list with this edit in it
    case State::building:
        m_editsDuringBuild.append(std::move(edit));
        return;
    case State::ready:
        apply(edit);
        return;
    }
}

void HeldFilePaths::apply(const Edit &edit) {
    // A move keeps the number of holders; an add or a removal changes it by one.
    if (edit.from)
        removeHolder(m_holders, *edit.from);
    if (edit.to)
        addHolder(m_holders, *edit.to);
    m_holderCount += qsizetype(edit.to.has_value()) - qsizetype(edit.from.has_value());
}

void HeldFilePaths::build(const AssetList &list) {
    QHash<QString, qsizetype> holders;
    holders.reserve(list.size());
    for (const Asset &asset : list)
        addHolder(holders, asset.filePath);
    const std::lock_guard lock(m_mutex);
    m_holders = std::move(holders);
    m_holderCount = list.size();
    for (const Edit &edit : std::as_const(m_editsDuringBuild))
        apply(edit);
    m_editsDuringBuild.clear();
    m_state = State::ready;
    m_built.notify_all();
}

bool HeldFilePaths::contains(const QString &path) const {
    std::unique_lock lock(m_mutex);
    m_built.wait(lock, [this] { return m_state != State::building; });
    return m_holders.contains(path);
}

} // namespace tarvel
