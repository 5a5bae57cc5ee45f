/*
 * Keeps a window of consecutive list changes, where the entry at index i belongs to revision
 * m_firstRevision + i. Appends and in-place edits extend the window, and other changes reduce it
 * to one entry. The queries turn a caller's revision into an index and answer none outside the
 * window.
 */
#include "library/assetappendlog.h"

#include <algorithm>

namespace tarvel {

void AssetAppendLog::record(qsizetype size, bool onlyAppended) {
    ++m_revision;
    if (!onlyAppended || size < m_changes.last().size)
        startAfresh(size);
    else
        append({size, {}});
}

void AssetAppendLog::recordEdits(const QList<qsizetype> &positions) {
    ++m_revision;
    const qsizetype size = m_changes.last().size;
    if (std::any_of(positions.cbegin(), positions.cend(),
                    [size](qsizetype position) { return position < 0 || position >= size; })) {
        startAfresh(size);
        return;
    }
    // Makes sizeAt refuse older revisions: after an edit numbered 5 it answers for 5 but not for
    // 4.
    m_latestEditRevision = m_revision;
    append({size, positions});
}

void AssetAppendLog::startAfresh(qsizetype size) {
    m_firstRevision = m_revision;
    m_changes = {Change{size, {}}};
    m_editedPositionCount = 0;
}

void AssetAppendLog::append(Change change) {
    m_editedPositionCount += change.editedPositions.size();
    m_changes.append(std::move(change));
    // An edit of more positions than the log keeps becomes the first change it knows, as any other change.
    while (m_changes.size() > capacity || m_editedPositionCount > editCapacity) {
        // The entry that becomes first gives up its positions and their share of the count. A lone
        // entry thus counts zero, which ends the loop before the list runs empty.
        m_changes.removeFirst();
        ++m_firstRevision;
        m_editedPositionCount -= m_changes.first().editedPositions.size();
        m_changes.first().editedPositions = {};
    }
}

std::optional<qsizetype> AssetAppendLog::sizeAt(quint64 revision) const {
    if (revision < m_firstRevision || revision > m_revision || revision < m_latestEditRevision)
        return std::nullopt;
    return m_changes.at(qsizetype(revision - m_firstRevision)).size;
}

std::optional<AssetAppendLog::Changes> AssetAppendLog::changesSince(quint64 revision) const {
    if (revision < m_firstRevision || revision > m_revision)
        return std::nullopt;
    const qsizetype first = qsizetype(revision - m_firstRevision);
    Changes changes{m_changes.at(first).size, {}};
    // Starts one past `first`, whose own edits the caller's list already contains.
    for (qsizetype index = first + 1; index < m_changes.size(); ++index)
        changes.editedPositions.append(m_changes.at(index).editedPositions);
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(changes.editedPositions.begin(), changes.editedPositions.end());
    changes.editedPositions.erase(std::unique(changes.editedPositions.begin(), changes.editedPositions.end()),
                                  changes.editedPositions.end());
    return changes;
}

} // namespace tarvel
