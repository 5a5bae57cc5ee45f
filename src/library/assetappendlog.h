#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// The numbered changes of the library's asset list, for whoever keeps something made from one list (the
// grid's display order, the sidebar's counts). While the changes only append assets or edit a few in place,
// the log remembers how long the list was at each of them and which positions were edited: what was made
// from an earlier list then needs the appended and edited assets alone, not a pass over all of them. Any
// other change starts the record afresh.
class AssetAppendLog final {
public:
    // Changes remembered at most; a list older than that is treated as changed in any way.
    static constexpr qsizetype capacity = 1024;
    // Positions edited in place remembered at most, over all the changes remembered; a list older than the
    // edits that pass it is treated as changed in any way.
    static constexpr qsizetype editCapacity = 1024;

    // Numbers a change that left the list `size` long. `onlyAppended`: it added assets at the end and
    // changed none of those before them.
    void record(qsizetype size, bool onlyAppended);
    // Numbers a change that edited the assets at `positions` in place: each kept its id and its place, and
    // the list its length. A position outside the list makes it a change of any kind.
    void recordEdits(const QList<qsizetype> &positions);

    // The number of the latest change; 1 for the list before any change.
    quint64 revision() const { return m_revision; }

    // How long the list was at `revision` when every change since then only appended assets; none when
    // something else changed since, or for a revision this log does not know.
    std::optional<qsizetype> sizeAt(quint64 revision) const;

    // What changed since a revision whose changes since all appended assets or edited some in place.
    struct Changes {
        qsizetype size = 0;               // how long the list was at that revision
        QList<qsizetype> editedPositions; // ascending, each once; some may lie among the appended assets
    };
    // None when something else changed since, or for a revision this log does not know.
    std::optional<Changes> changesSince(quint64 revision) const;

    // How long the list was before the run of changes this log remembers: every asset from there on was
    // appended since, by an import, under an id of its own that no asset before it carries.
    qsizetype sizeBeforeAppends() const { return m_changes.first().size; }

private:
    struct Change {
        qsizetype size = 0;
        QList<qsizetype> editedPositions;
    };
    void startAfresh(qsizetype size);
    void append(Change change);

    quint64 m_revision = 1;
    quint64 m_firstRevision = 1;      // the revision of m_changes.first()
    quint64 m_latestEditRevision = 0; // the newest change in m_changes that edited in place
    // By revision from m_firstRevision on, each appended to or edited in place from the one before. The
    // first one's edits are not kept: nothing before it is known.
    QList<Change> m_changes{Change{}};
    qsizetype m_editedPositionCount = 0; // over m_changes
};

} // namespace tarvel
