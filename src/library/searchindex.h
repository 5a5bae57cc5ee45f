#pragma once

#include "library/searchattributes.h"
#include "library/searchindexfingerprint.h"
#include "library/searchindexrecord.h"
#include "library/wordstartsignature.h"
#include "model/asset.h"
#include "model/assetlist.h"

#include <QByteArray>
#include <QByteArrayView>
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
// search keystroke, while matching folded texts is cheap. Each asset's texts are packed into one record
// (see SearchIndexRecord) and the records laid end to end, so the filter scans one run of bytes instead of
// 100,000 short texts, and the ranking unpacks the records of the assets a term may be in. Immutable once
// built, so searches on any thread share it. An index made again after a change takes what did not change
// from the previous one, so it costs a comparison per asset and the folding of the changed assets only.
//
// It keeps no list of the library manager's and no copy of the searched fields: what tells a changed asset
// from one it holds is a fingerprint of those fields.
class SearchIndex final {
public:
    // The fields of the searchable text, in their order, each followed by a space but the last.
    enum class TextField { name, notes, labels, ocrText, sourceTitle, caption, coreComponents, freeComponents };
    static constexpr size_t textFieldCount = size_t(TextField::freeComponents) + 1;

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

    // The analysed tags of an asset, which the ranking reads one by one.
    enum class TagKind { highLevel, uiElement };

    // What the index keeps of an asset besides its ranked facts and its record: the fingerprint of its
    // searched texts, its library tags, and how many of the tags in its record are high-level ones.
    struct Entry {
        SearchIndexFingerprint fingerprint;
        QList<Uuid> tagIDs;
        quint32 highLevelTagCount = 0;
    };

    // The lower-cased texts of one asset of an index, unpacked into a buffer of this object's that the next
    // read reuses: a search holds one per thread and reads asset after asset. The views it gives stay
    // valid until the next read.
    class AssetTexts final {
    public:
        // Reads every text of the asset at `position` of `index`, or its searchable text alone.
        void read(const SearchIndex &index, qsizetype position);
        void readSearchableText(const SearchIndex &index, qsizetype position);

        // The name, notes, analysed texts and source title in one text, as searchableText() makes it.
        QStringView searchableText() const;
        QStringView field(TextField field) const;
        // The texts the ranking reads alone, outside the searchable text.
        QStringView summary() const { return piece(textFieldCount); }
        QStringView screenType() const { return piece(textFieldCount + 1); }
        QStringView contentSubtype() const { return piece(textFieldCount + 2); }
        // The lowered names of the asset's tags of one kind.
        qsizetype tagCount(TagKind kind) const;
        QStringView tag(TagKind kind, qsizetype index) const { return piece(firstTagPiece(kind) + index); }

    private:
        QStringView piece(qsizetype piece) const;
        qsizetype firstTagPiece(TagKind kind) const;

        SearchIndexRecord m_record;
        qsizetype m_highLevelTagCount = 0;
    };

    SearchIndex() = default;
    // The index of `assets`, taking what did not change from `previous` (an index of an earlier list).
    explicit SearchIndex(const AssetList &assets, const SearchIndex *previous = nullptr);
    // The index of the list `indexed` was made of followed by `appended`: made without that list.
    SearchIndex(const SearchIndex &indexed, const AssetList &appended);
    // The index of `assets` after a change of an earlier list: `previous` itself when the change touched
    // no searched field of any asset (a favourite, an embedding), else one made from it. A search after
    // such a change then waits for a comparison only, not for the texts laid out again.
    static std::shared_ptr<const SearchIndex> updated(const AssetList &assets,
                                                      std::shared_ptr<const SearchIndex> previous);

    // Whether two assets hold the same values in every field an index is made from.
    static bool searchesAlike(const Asset &first, const Asset &second);

    // The name, notes, analysed texts and source title of `asset` in one lower-cased text, separated by
    // spaces: what the index holds for it.
    static QString searchableText(const Asset &asset);
    // The same text appended to `text`: a caller that tests many assets reuses one buffer.
    static void appendSearchableText(const Asset &asset, QString &text);

    // The number of assets, and what the index holds of each by position in the indexed list.
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const RankedFacts &rankedFacts(qsizetype position) const { return m_rankedFacts[size_t(position)]; }
    const QList<Uuid> &tagIDsAt(qsizetype position) const { return m_entries[size_t(position)].tagIDs; }
    // The distinct attributes of the assets, each once.
    const std::vector<SearchAttributes> &attributeClasses() const { return m_attributeClasses; }
    const SearchAttributes &attributesAt(qsizetype position) const {
        return m_attributeClasses[rankedFacts(position).attributesClass];
    }
    // Whether `asset` holds the searched fields the entry at `position` was made from: the index answers
    // for it as for the asset.
    bool holdsSearchedFieldsOf(qsizetype position, const Asset &asset) const;

    // By position in the indexed list, whether one of `terms` starts a word of the asset's searchable
    // text: the same answer as testing each asset's own text.
    std::vector<bool> matchesOf(const QStringList &terms) const;

    // The position in the indexed list of each asset of `assets`, a list drawn from it in its order (a
    // collection of the library); -1 from the first asset not found in that order on.
    std::vector<qsizetype> positionsOf(const AssetList &assets) const;

    // How many entries were folded anew rather than taken from the previous index.
    qsizetype foldedCount() const { return m_foldedCount; }

private:
    // Whether this index holds the searched fields of `assets`, asset by asset in their order.
    bool isOf(const AssetList &assets) const;
    // The packed record of the asset at `position`.
    QByteArrayView recordAt(qsizetype position) const;

    std::vector<Entry> m_entries;
    std::vector<RankedFacts> m_rankedFacts;
    std::vector<SearchAttributes> m_attributeClasses;
    // Every asset's record, laid end to end over two runs: those of the index this one grew from by
    // appended assets, shared with it, then the appended ones. An index grown by a few assets then copies
    // the appended records alone, not the whole library's (some 35 MB at 100,000 assets); once they pass
    // appendedRecordsLimit they join the first run.
    QByteArray m_records;
    QByteArray m_appendedRecords;
    static constexpr qsizetype appendedRecordsLimit = 1 << 20;
    // Where each asset's record starts in the two runs taken as one, and the end.
    std::vector<qsizetype> m_starts;
    // Whether a record holds two-byte units, which the filter then also looks for its terms in.
    bool m_holdsWideRecords = false;
    qsizetype m_foldedCount = 0;
};

} // namespace tarvel
