#pragma once

#include "library/assetlistlease.h"
#include "library/searchattributes.h"
#include "library/wordstartsignature.h"
#include "model/asset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace tarvel {

// What a text search reads of each asset of a library list, lower-cased once: the ranked fields and the
// searchable text the content view's filter matches. Folding the texts of 100,000 assets took most of a
// search keystroke, while matching folded texts is cheap. The searchable texts are laid end to end, so the
// filter scans one text instead of 100,000 short ones, and the ranking reads its fields out of the same
// text. Immutable once built, so searches on any thread share it. An index made again after a change takes
// what did not change from the previous one, so it costs a comparison per asset and the folding of the
// changed assets only.
//
// It keeps no list of the library manager's: an entry holds its asset's searched fields (shared
// strings), not the asset.
class SearchIndex final {
public:
    // The fields of the searchable text, in their order, each followed by a space but the last.
    enum class TextField { name, notes, labels, ocrText, sourceTitle, caption, coreComponents, freeComponents };
    static constexpr size_t textFieldCount = size_t(TextField::freeComponents) + 1;

    // The searched fields of one asset as it holds them, and the folded texts the ranking alone reads.
    struct Entry {
        Uuid id;
        bool isInTrash = false;
        QList<Uuid> tagIDs;
        // Shared by the entries of equal attributes: few combinations cover a library.
        std::shared_ptr<const SearchAttributes> attributes;
        size_t attributesHash = 0;
        // As the asset holds them: an entry is taken over while these are equal.
        QString name, aiSummary, ocrText, notes, aiLabels;
        std::optional<QString> aiCaption, aiContentSubtype, sourceTitle;
        QStringList aiComponentsCore, aiComponentsFree;
        QList<ScoredTag> highLevelTags, uiElementTags;
        // Lower-cased; the other ranked fields are read from the searchable text.
        QString loweredSummary, loweredScreenType, loweredContentSubtype;
        QStringList loweredHighLevelTags, loweredUIElementTags;
        // Where each field ends in the asset's searchable text.
        std::array<qsizetype, textFieldCount> textFieldEnds{};

        // Whether `asset` holds the searched fields this entry was made from.
        bool isOf(const Asset &asset) const;
    };

    // What the ranking reads of every asset before it reads its texts, laid out by position: a search walks
    // these in order, while the entries lie apart on the heap and reading each cost a cache miss, most of
    // a keystroke's ranking once the texts were no longer searched where they could not match.
    struct RankedFacts {
        Uuid id;
        // The words of every text the ranking reads, so that it looks for a term only where it may be.
        WordStartSignature rankedWords;
        // The asset's attributes as a position in attributeClasses(): few combinations cover a library.
        quint32 attributesClass = 0;
        bool isInTrash = false;
    };

    SearchIndex() = default;
    // The index of `assets`, taking what did not change from `previous` (an index of an earlier list).
    // Given the `reading` of a list the library manager lent, the build checks it at every asset it reads
    // and lets go of the list once it has read all it needs.
    explicit SearchIndex(const QList<Asset> &assets, const SearchIndex *previous = nullptr,
                         const AssetListLease::Reading *reading = nullptr);
    // The index of the list `indexed` was made of followed by `appended`: made without that list.
    SearchIndex(const SearchIndex &indexed, const QList<Asset> &appended);
    // The index of `assets` after a change of an earlier list: `previous` itself when the change touched
    // no searched field of any asset (a favourite, an embedding), else one made from it. A search after
    // such a change then waits for a comparison only, not for the texts laid out again.
    static std::shared_ptr<const SearchIndex> updated(const QList<Asset> &assets,
                                                      std::shared_ptr<const SearchIndex> previous,
                                                      const AssetListLease::Reading *reading = nullptr);

    // Whether two assets hold the same values in every field an index is made from.
    static bool searchesAlike(const Asset &first, const Asset &second);

    // The name, notes, analysed texts and source title of `asset` in one lower-cased text, separated by
    // spaces: what the index holds for it.
    static QString searchableText(const Asset &asset);

    // The number of assets, and the entry of each by position in the indexed list.
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const Entry &entry(qsizetype position) const { return *m_entries[size_t(position)]; }
    const RankedFacts &rankedFacts(qsizetype position) const { return m_rankedFacts[size_t(position)]; }
    // The distinct attributes of the assets, each once.
    const std::vector<SearchAttributes> &attributeClasses() const { return m_attributeClasses; }
    // The lower-cased searchable text of the asset at `position`, and one field of it.
    QStringView textAt(qsizetype position) const;
    QStringView textFieldAt(qsizetype position, TextField field) const;

    // By position in the indexed list, whether one of `terms` starts a word of the asset's searchable
    // text: the same answer as testing each asset's own text.
    std::vector<bool> matchesOf(const QStringList &terms) const;

    // The position in the indexed list of each asset of `assets`, a list drawn from it in its order (a
    // collection of the library); -1 from the first asset not found in that order on.
    std::vector<qsizetype> positionsOf(const QList<Asset> &assets) const;

    // How many entries were folded anew rather than taken from the previous index.
    qsizetype foldedCount() const { return m_foldedCount; }

private:
    // Whether this index holds the searched fields of `assets`, asset by asset in their order.
    bool isOf(const QList<Asset> &assets, const AssetListLease::Reading *reading = nullptr) const;

    // Appends the facts of the entries past the last facts, given their words in that order.
    void appendRankedFacts(const std::vector<WordStartSignature> &rankedWords);

    std::vector<std::shared_ptr<const Entry>> m_entries;
    std::vector<RankedFacts> m_rankedFacts;
    std::vector<SearchAttributes> m_attributeClasses;
    // Every asset's searchable text, each followed by a line break, laid end to end over two texts: those
    // of the index this one grew from by appended assets, shared with it, then the appended ones. An index
    // grown by a few assets then copies the appended texts alone, not the whole library's (some 50 MB at
    // 100,000 assets); once they pass appendedTextsLimit they join the first text.
    QString m_texts;
    QString m_appendedTexts;
    static constexpr qsizetype appendedTextsLimit = 1 << 20;
    // Where each asset's text starts in the two texts taken as one, and the end.
    std::vector<qsizetype> m_starts;
    qsizetype m_foldedCount = 0;
};

} // namespace tarvel
