#pragma once

#include "library/searchattributes.h"
#include "model/asset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tarvel {

// What the search ranking reads of each asset of a library list, with its texts lower-cased once: folding
// every text of 100,000 assets took most of each search keystroke, while matching the folded texts is
// cheap. Immutable once built, so searches on any thread share it. An index made again after a change
// takes the entries of the assets whose ranked fields did not change from the previous one, so it costs a
// comparison per asset and the folding of the changed assets only.
//
// It keeps no list of the library manager's: an entry holds its asset's ranked fields (shared strings),
// not the asset.
class SearchRankingIndex final {
public:
    // The ranked fields of one asset as it holds them, and their folded texts.
    struct Entry {
        Uuid id;
        bool isInTrash = false;
        QList<Uuid> tagIDs;
        SearchAttributes attributes;
        size_t attributesHash = 0;
        // As the asset holds them: an entry is taken over while these are equal.
        QString name, aiSummary, ocrText, notes, aiLabels;
        std::optional<QString> aiCaption, aiContentSubtype;
        QStringList aiComponentsCore, aiComponentsFree;
        QList<ScoredTag> highLevelTags, uiElementTags;
        // Lower-cased.
        QString loweredName, loweredSummary, loweredCaption, loweredOcrText, loweredNotes, loweredLabels,
            loweredScreenType, loweredContentSubtype, loweredCoreComponents, loweredFreeComponents;
        QStringList loweredHighLevelTags, loweredUIElementTags;

        static Entry of(const Asset &asset);
        // Whether `asset` holds the ranked fields this entry was made from.
        bool isOf(const Asset &asset) const;
    };

    SearchRankingIndex() = default;
    // The index of `assets`, taking the unchanged entries of `previous` (an index of an earlier list).
    explicit SearchRankingIndex(const QList<Asset> &assets, const SearchRankingIndex *previous = nullptr);

    // The number of assets, and the entry of each by position in the indexed list.
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const Entry &entry(qsizetype position) const { return *m_entries[size_t(position)]; }

    // How many entries were folded anew rather than taken from the previous index.
    qsizetype foldedCount() const { return m_foldedCount; }

private:
    std::vector<std::shared_ptr<const Entry>> m_entries;
    qsizetype m_foldedCount = 0;
};

} // namespace tarvel
