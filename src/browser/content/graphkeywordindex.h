#pragma once

#include "model/asset.h"
#include "model/assetlist.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tarvel {

// Where the tags and analysis words of one library list occur: for every tag and every lower-cased
// analysis word, the positions in the list of the assets that have it, ascending and each once. The
// similarity graph's centre scores then visit only the assets that share something with the centre
// instead of every asset of the library. Immutable once built, so any thread may read it.
//
// Like the content view's text index it keeps ids and flags, not the list (a kept copy of the library
// manager's list would make the manager's next edits copy the chunks they write): it is valid only
// together with the list it was built over, named by that list's revision.
class GraphKeywordIndex final {
public:
    using Positions = std::vector<qint32>;

    // The index of `assets`, the library's list at `revision` (0: a list of unknown revision, which no
    // later list is taken to be).
    GraphKeywordIndex(const AssetList &assets, quint64 revision);
    // The index of `earlier`'s list followed by `appended`, the library's list at `revision`: the same index
    // as one built over that whole list, made without reading the assets `earlier` already holds.
    GraphKeywordIndex(const GraphKeywordIndex &earlier, const AssetList &appended, quint64 revision);

    bool isBuiltOver(quint64 revision) const { return m_revision != 0 && m_revision == revision; }
    quint64 revision() const { return m_revision; }
    qsizetype size() const { return qsizetype(m_isInTrash.size()); }

    bool isInTrash(qsizetype position) const { return m_isInTrash[size_t(position)]; }
    // The position of the first asset with this id.
    std::optional<qsizetype> positionOf(const Uuid &id) const;
    // The assets with this tag, or with this analysis word (as lower-cased by graphconnections::lowerInto).
    const Positions &positionsWithTag(const Uuid &tag) const;
    const Positions &positionsWithWord(const QString &loweredWord) const;

private:
    // Records `asset` at `position`, after every asset before it; `word` is scratch storage.
    void add(const Asset &asset, qint32 position, QString &word);

    quint64 m_revision = 0;
    std::vector<bool> m_isInTrash; // by position
    QHash<Uuid, qint32> m_positions;
    QHash<Uuid, Positions> m_tagPositions;
    QHash<QString, Positions> m_wordPositions;
};

} // namespace tarvel
