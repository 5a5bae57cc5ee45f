#pragma once

#include "browser/content/searchablefields.h"
#include "model/asset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvel {

// The searchable text of every asset of one library list, built and lower-cased once and laid end to end,
// so that the search keystrokes that follow only scan it: building and folding the texts of 100,000
// assets took most of each search, and one scan of one text beats 100,000 short ones. Immutable once
// built, so reload passes on any thread share it.
//
// It keeps the ids and searchable fields of the list, not the list: a kept copy of the library manager's
// list would make the manager's next edit copy every asset. The list is named by its revision instead.
class AssetTextIndex final {
public:
    // The index of `libraryAssets`, the library's list at `revision` (0: a list of unknown revision, which
    // no later list is taken to be). The texts of assets whose searchable fields are unchanged since
    // `previous` (an index of an earlier list) are taken from it: after one asset changes, the index is
    // made again in a fraction of the time.
    AssetTextIndex(const QList<Asset> &libraryAssets, quint64 revision,
                   const AssetTextIndex *previous = nullptr);
    // The same index, of a list's fields.
    explicit AssetTextIndex(assetfiltering::ListFields list, const AssetTextIndex *previous = nullptr);

    // Whether this was built over the library's list at `revision`: then its texts are those of that
    // list's assets.
    bool isBuiltOver(quint64 revision) const { return m_revision != 0 && m_revision == revision; }
    // The revision of the list it was built over (0: unknown).
    quint64 revision() const { return m_revision; }
    // The fields of the indexed list followed by `appended`, the fields of the assets appended to it since:
    // the fields of the newer list, taken without that list.
    assetfiltering::ListFields fieldsFollowedBy(assetfiltering::ListFields appended) const;

    // By position in the indexed list, whether one of `terms` starts a word of the asset's searchable
    // text: the same answer as testing each asset's own text.
    std::vector<bool> matchesOf(const QStringList &terms) const;

    // The position in the indexed list of each asset of `assets`, a list drawn from it in its order (a
    // collection of the library); -1 from the first asset not found in that order on.
    std::vector<qsizetype> positionsOf(const QList<Asset> &assets) const;

private:
    QStringView textAt(qsizetype position) const;

    quint64 m_revision = 0;
    QList<Uuid> m_ids;                                      // by position in the indexed list
    std::vector<assetfiltering::SearchableFields> m_fields; // what each text was made from
    QString m_texts;                 // every asset's text, each followed by a line break
    std::vector<qsizetype> m_starts; // where each asset's text starts in m_texts, and the end
};

} // namespace tarvel
