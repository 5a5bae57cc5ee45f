#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// The numbered changes of the library's asset list, for whoever keeps something made from one list (the
// grid's display order, the sidebar's counts). While the changes only append assets, the log remembers how
// long the list was at each of them: what was made from an earlier list then needs the appended assets
// alone, not a pass over all of them. Any other change starts the record afresh.
class AssetAppendLog final {
public:
    // Changes remembered at most; a list older than that is treated as changed in any way.
    static constexpr qsizetype capacity = 1024;

    // Numbers a change that left the list `size` long. `onlyAppended`: it added assets at the end and
    // changed none of those before them.
    void record(qsizetype size, bool onlyAppended);

    // The number of the latest change; 1 for the list before any change.
    quint64 revision() const { return m_revision; }

    // How long the list was at `revision` when every change since then only appended assets; none when
    // something else changed since, or for a revision this log does not know.
    std::optional<qsizetype> sizeAt(quint64 revision) const;
    // How long the list was before the run of appends this log remembers: every asset from there on was
    // appended since, by an import, under an id of its own that no asset before it carries.
    qsizetype sizeBeforeAppends() const { return m_sizes.first(); }

private:
    quint64 m_revision = 1;
    quint64 m_firstRevision = 1; // the revision of m_sizes.first()
    QList<qsizetype> m_sizes{0}; // by revision from m_firstRevision on, each only appended to the one before
};

} // namespace tarvel
