/*
 * Counts how many assets hold each path and answers from any thread whether a path is taken. One
 * mutex guards the state, the counts and the queued edits. startBuilding opens the building state
 * and finishBuild closes it as ready or failed, waking whoever waits; edit() goes by that state
 * when it drops, queues or applies a change.
 */
#include "library/heldfilepaths.h"

namespace tarvel {

namespace {

void addHolder(QHash<QString, qsizetype> &holders, const QString &path) {
    ++holders[path];
}

// An entry is erased when its last holder goes, so contains() needs to test only for the key. With
// two holders the first removal leaves 1 and the second frees the path; an unknown path changes
// nothing.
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

bool HeldFilePaths::hasFailed() const {
    const std::lock_guard lock(m_mutex);
    return m_state == State::failed;
}

std::shared_ptr<HeldFilePaths::Build> HeldFilePaths::startBuilding() {
    {
        const std::lock_guard lock(m_mutex);
        m_state = State::building;
        m_editsDuringBuild.clear();
    }
    // shared_from_this keeps the paths alive for as long as the build exists, and throws unless a
    // shared_ptr already owns them.
    return std::make_shared<Build>(shared_from_this());
}

HeldFilePaths::Build::~Build() {
    if (!m_ran)
        m_paths->finishBuild(nullptr);
}

void HeldFilePaths::Build::run(const AssetList &list) {
    // Set before the work starts, so the destructor reports a failure only for a build that never
    // ran.
    m_ran = true;
    // A build that throws part-way still ends every wait for it.
    try {
        m_paths->finishBuild(&list);
    } catch (...) {
        m_paths->finishBuild(nullptr);
        throw;
    }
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
    case State::failed:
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

void HeldFilePaths::finishBuild(const AssetList *list) {
    // Counted before the lock is taken, so edits and state questions are not held up by the pass
    // over the list.
    QHash<QString, qsizetype> holders;
    if (list) {
        holders.reserve(list->size());
        for (const Asset &asset : *list)
            addHolder(holders, asset.filePath);
    }
    const std::lock_guard lock(m_mutex);
    if (m_state != State::building)
        return; // ended already
    if (list) {
        m_holders = std::move(holders);
        // Set before the queued edits are applied, since apply() adjusts it: 100 assets, then one
        // add and one move, give 101.
        m_holderCount = list->size();
        for (const Edit &edit : std::as_const(m_editsDuringBuild))
            apply(edit);
        m_state = State::ready;
    } else {
        m_state = State::failed;
    }
    m_editsDuringBuild.clear();
    m_built.notify_all();
}

bool HeldFilePaths::waitUntilMade() const {
    std::unique_lock lock(m_mutex);
    m_built.wait(lock, [this] { return m_state != State::building; });
    return m_state == State::ready;
}

bool HeldFilePaths::contains(const QString &path) const {
    std::unique_lock lock(m_mutex);
    // The lock is held from the end of the wait through the lookup, so no edit comes between them.
    m_built.wait(lock, [this] { return m_state != State::building; });
    return m_state != State::ready || m_holders.contains(path);
}

} // namespace tarvel
