#include "library/searchindex.h"

#include "library/librarybuildthreads.h"
#include "library/searchvocabulary.h"
#include "platform/foregroundwork.h"
#include "platform/parallelblocks.h"

#include <QByteArrayMatcher>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace tarvel {

namespace {

// Assets one task of the thread pool folds or lays out.
constexpr qsizetype blockSize = 2048;
// A build waits no longer than this for the work the user waits for: that work takes far less.
constexpr std::chrono::milliseconds longestPauseForForegroundWork{500};

// Runs `work(first, last)` over [0, count) in blocks on several threads of the builds' own; a short range
// runs here. Each block first steps aside for work the user waits for: a whole library's index is still
// being made when the first search after an open is typed.
template <typename Work> void inBlocks(qsizetype count, const Work &work) {
    if (count <= blockSize) {
        work(qsizetype(0), count);
        return;
    }
    runBlocksInParallel(
        (count + blockSize - 1) / blockSize,
        [&work, count](qsizetype block) {
            ForegroundWork::waitForEnd(longestPauseForForegroundWork);
            work(block * blockSize, std::min(count, (block + 1) * blockSize));
        },
        searchIndexBlocks());
}

// The asset fields an entry is made from but its attributes.
auto searchedFieldsOf(const Asset &asset) {
    return std::tie(asset.id, asset.isInTrash, asset.tagIDs, asset.name, asset.aiSummary, asset.ocrText,
                    asset.notes, asset.aiLabels, asset.aiCaption, asset.aiContentSubtype, asset.sourceTitle,
                    asset.aiComponentsCore, asset.aiComponentsFree, asset.highLevelTags, asset.uiElementTags);
}

// The filtered attributes, of an asset or as an index holds them, in one order.
template <typename Holder> auto attributeFieldsOf(Holder &holder) {
    return std::tie(holder.aiColorScheme, holder.aiPlatform, holder.aiNavPattern, holder.aiSurface,
                    holder.aiScreenType);
}

// The fields of the searchable text, in the order of SearchIndex::TextField.
auto textFieldsOf(const Asset &asset) {
    return std::tie(asset.name, asset.notes, asset.aiLabels, asset.ocrText, asset.sourceTitle,
                    asset.aiCaption, asset.aiComponentsCore, asset.aiComponentsFree);
}

// Appends `field` to `text` lower-cased, as QString::toLower makes it. A text of ASCII alone, as most are,
// is lowered in place, without a string of its own: a search typed before the index is made folds every
// asset's texts while the user waits.
void appendLowered(QString &text, QStringView field) {
    const qsizetype start = text.size();
    text.resize(start + field.size());
    char16_t *lowered = reinterpret_cast<char16_t *>(text.data()) + start;
    for (const QChar unit : field) {
        const char16_t code = unit.unicode();
        if (code >= 0x80) {
            // Beyond ASCII a lower case may differ in length: Qt's own mapping lowers the whole field.
            text.resize(start);
            text += field.toString().toLower();
            return;
        }
        *lowered++ = code >= u'A' && code <= u'Z' ? char16_t(code + (u'a' - u'A')) : code;
    }
}
void appendLowered(QString &text, const QString &field) {
    appendLowered(text, QStringView(field));
}
void appendLowered(QString &text, const OptionalText &field) {
    if (field)
        appendLowered(text, *field);
}
// The entries joined by single spaces, which no case mapping changes.
void appendLowered(QString &text, const QStringList &field) {
    for (qsizetype index = 0; index < field.size(); ++index) {
        if (index > 0)
            text += u' ';
        appendLowered(text, field.at(index));
    }
}

// Appends the asset's searchable text to `text`: each field lower-cased on its own (case mappings look at
// one character at a time, so the text is the same as the joined fields lower-cased). `fieldEnds` takes
// where each field ends, counted from the asset's start in `text`.
void appendFoldedText(const Asset &asset, QString &text,
                      std::array<qsizetype, SearchIndex::textFieldCount> &fieldEnds) {
    const qsizetype start = text.size();
    size_t index = 0;
    const auto append = [&](const auto &field) {
        if (index > 0)
            text += u' ';
        appendLowered(text, field);
        fieldEnds[index++] = text.size() - start;
    };
    std::apply([&append](const auto &...fields) { (append(fields), ...); }, textFieldsOf(asset));
}

// The fingerprint of the texts an entry is made from: those of searchedFieldsOf() but the id, the trash and
// the library tags, which the index holds as they are. A tag's score and confidence reach no search.
SearchIndexFingerprint fingerprintOf(const Asset &asset) {
    SearchIndexFingerprint fingerprint;
    const auto add = [&fingerprint](const auto &field) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, QString>) {
            fingerprint.add(field);
        } else if constexpr (std::is_same_v<Field, OptionalText>) {
            fingerprint.add(quint64(field.has_value()));
            fingerprint.add(field.value_or(QString()));
        } else if constexpr (std::is_same_v<Field, QStringList>) {
            fingerprint.add(quint64(field.size()));
            for (const QString &text : field)
                fingerprint.add(text);
        } else {
            static_assert(std::is_same_v<Field, QList<ScoredTag>>);
            fingerprint.add(quint64(field.size()));
            for (const ScoredTag &tag : field)
                fingerprint.add(tag.tag);
        }
    };
    std::apply([&add](const auto &...fields) { (add(fields), ...); },
               std::tie(asset.name, asset.aiSummary, asset.ocrText, asset.notes, asset.aiLabels,
                        asset.aiCaption, asset.aiContentSubtype, asset.sourceTitle, asset.aiComponentsCore,
                        asset.aiComponentsFree, asset.highLevelTags, asset.uiElementTags));
    return fingerprint;
}

size_t hashOf(const SearchAttributes &attributes) {
    const QString none;
    return qHashMulti(0, attributes.aiColorScheme.value_or(none), attributes.aiPlatform.value_or(none),
                      attributes.aiNavPattern.value_or(none), attributes.aiSurface.value_or(none),
                      attributes.aiScreenType.value_or(none));
}

SearchAttributes attributesOf(const Asset &asset) {
    SearchAttributes attributes;
    attributeFieldsOf(attributes) = attributeFieldsOf(asset);
    return attributes;
}

// What folding an asset gives besides its record: its entry, the words of its ranked texts, and what the
// ranked facts take of it, so the index is finished without the asset list.
struct FoldedAsset {
    SearchIndex::Entry entry;
    WordStartSignature rankedWords;
    Uuid id;
    bool isInTrash = false;
    SearchAttributes attributes;
};

// Folds `asset` and appends its record to `records`: its searchable text, then the texts the ranking reads
// alone (summary, screen type, content subtype, high-level tags, UI element tags), each lower-cased.
FoldedAsset foldedAsset(const Asset &asset, QString &scratch, QByteArray &records) {
    FoldedAsset folded{{fingerprintOf(asset), asset.tagIDs, quint32(asset.highLevelTags.size())},
                       {},
                       asset.id,
                       asset.isInTrash,
                       attributesOf(asset)};
    scratch.resize(0); // keeps its room for the next asset
    std::array<qsizetype, SearchIndex::textFieldCount> fieldEnds;
    appendFoldedText(asset, scratch, fieldEnds);
    std::vector<quint32> ends(fieldEnds.cbegin(), fieldEnds.cend());
    folded.rankedWords.addWordsOf(scratch);
    const auto appendPiece = [&](const QString &text) {
        const qsizetype start = scratch.size();
        appendLowered(scratch, text);
        ends.push_back(quint32(scratch.size()));
        folded.rankedWords.addWordsOf(QStringView(scratch).sliced(start));
    };
    appendPiece(asset.aiSummary);
    appendPiece(asset.aiScreenType.value_or(QString()));
    appendPiece(asset.aiContentSubtype.value_or(QString()));
    for (const QList<ScoredTag> *tags : {&asset.highLevelTags, &asset.uiElementTags}) {
        for (const ScoredTag &tag : *tags)
            appendPiece(tag.tag);
    }
    SearchIndexRecord::append(records, scratch, ends);
    return folded;
}

// What one block of the thread pool folded: its assets, their records end to end in one run, and where
// each record ends in it. Each block makes its own as it goes: made for every asset before the folding,
// the whole library's took 80 to 190 ms of first touches of memory on a busy two-core machine, on one
// thread.
struct FoldedBlock {
    std::vector<FoldedAsset> assets;
    std::vector<qsizetype> recordEnds;
    QByteArray records;
};

} // namespace

// The distinct attributes of entries, each given a number once, in the order first met.
class AttributeClasses final {
public:
    explicit AttributeClasses(std::vector<SearchAttributes> &classes)
        : m_classes(classes) {
        for (size_t number = 0; number < m_classes.size(); ++number)
            m_numbersByHash.emplace(hashOf(m_classes[number]), quint32(number));
    }

    quint32 numberOf(const SearchAttributes &attributes) {
        const size_t hash = hashOf(attributes);
        const auto [first, last] = m_numbersByHash.equal_range(hash);
        for (auto known = first; known != last; ++known) {
            if (m_classes[known->second] == attributes)
                return known->second;
        }
        const quint32 number = quint32(m_classes.size());
        m_classes.push_back(attributes);
        m_numbersByHash.emplace(hash, number);
        return number;
    }

private:
    std::vector<SearchAttributes> &m_classes;
    std::unordered_multimap<size_t, quint32> m_numbersByHash;
};

bool SearchIndex::searchesAlike(const Asset &first, const Asset &second) {
    return searchedFieldsOf(first) == searchedFieldsOf(second) &&
           attributeFieldsOf(first) == attributeFieldsOf(second);
}

QString SearchIndex::searchableText(const Asset &asset) {
    QString text;
    appendSearchableText(asset, text);
    return text;
}

void SearchIndex::appendSearchableText(const Asset &asset, QString &text) {
    std::array<qsizetype, textFieldCount> fieldEnds;
    appendFoldedText(asset, text, fieldEnds);
}

bool SearchIndex::holdsSearchedFieldsOf(qsizetype position, const Asset &asset) const {
    const RankedFacts &facts = rankedFacts(position);
    const Entry &entry = m_entries[size_t(position)];
    return facts.id == asset.id && facts.isInTrash == asset.isInTrash && entry.tagIDs == asset.tagIDs &&
           attributeFieldsOf(attributesAt(position)) == attributeFieldsOf(asset) &&
           entry.fingerprint == fingerprintOf(asset);
}

SearchIndex::SearchIndex(const AssetList &assets, const SearchIndex *previous) {
    const size_t count = size_t(assets.size());
    // Where each asset's record comes from: its position in the previous index, or -1 - its place among
    // the records folded now. The previous index's entries are looked up at the same position, and by id
    // once an asset moved; the fingerprints are compared on several threads.
    std::vector<qsizetype> sources(count, -1);
    if (previous) {
        QHash<Uuid, qsizetype> previousPositionsByID;
        for (qsizetype position = 0; position < assets.size(); ++position) {
            const Uuid &id = assets[position].id;
            if (position < previous->size() && previous->rankedFacts(position).id == id) {
                sources[size_t(position)] = position;
                continue;
            }
            if (previousPositionsByID.isEmpty()) {
                previousPositionsByID.reserve(previous->size());
                for (qsizetype index = previous->size() - 1; index >= 0; --index)
                    previousPositionsByID.insert(previous->rankedFacts(index).id, index);
            }
            sources[size_t(position)] = previousPositionsByID.value(id, -1);
        }
        inBlocks(assets.size(), [&](qsizetype first, qsizetype last) {
            for (qsizetype position = first; position < last; ++position) {
                qsizetype &source = sources[size_t(position)];
                if (source >= 0 && !previous->holdsSearchedFieldsOf(source, assets[position]))
                    source = -1;
            }
        });
    }
    std::vector<qsizetype> toFold;
    for (size_t position = 0; position < count; ++position) {
        if (sources[position] < 0) {
            sources[position] = -1 - qsizetype(toFold.size());
            toFold.push_back(qsizetype(position));
        }
    }
    m_foldedCount = qsizetype(toFold.size());

    // Folding is the long part of a whole library's index: it runs in blocks on the thread pool, each
    // block folding the assets of its own places and writing their records end to end into a run of its
    // own. A run per asset instead, 100,000 small blocks between the others, left as many holes once laid
    // out.
    std::vector<FoldedBlock> foldedBlocks(
        size_t(std::max<qsizetype>(1, (m_foldedCount + blockSize - 1) / blockSize)));
    inBlocks(m_foldedCount, [&](qsizetype first, qsizetype last) {
        FoldedBlock &block = foldedBlocks[size_t(first / blockSize)];
        block.assets.reserve(size_t(last - first));
        block.recordEnds.reserve(size_t(last - first));
        QString scratch;
        for (qsizetype index = first; index < last; ++index) {
            block.assets.push_back(foldedAsset(assets[toFold[size_t(index)]], scratch, block.records));
            block.recordEnds.push_back(block.records.size());
        }
    });
    const auto foldedBlockOf = [&](qsizetype source) -> FoldedBlock & {
        return foldedBlocks[size_t((-1 - source) / blockSize)];
    };
    const auto placeInBlock = [](qsizetype source) { return size_t((-1 - source) % blockSize); };
    const auto recordOfSource = [&](qsizetype source) {
        if (source >= 0)
            return previous->recordAt(source);
        const FoldedBlock &block = foldedBlockOf(source);
        const size_t place = placeInBlock(source);
        const qsizetype start = place == 0 ? 0 : block.recordEnds[place - 1];
        return QByteArrayView(block.records).sliced(start, block.recordEnds[place] - start);
    };
    // The records are laid end to end, each block copying its own into place.
    m_starts.resize(count + 1);
    qsizetype length = 0;
    for (size_t position = 0; position < count; ++position) {
        m_starts[position] = length;
        const QByteArrayView record = recordOfSource(sources[position]);
        length += record.size();
        m_holdsWideRecords = m_holdsWideRecords || SearchIndexRecord::holdsWideUnits(record);
    }
    m_starts[count] = length;
    m_records.resize(length);
    char *const records = m_records.data();
    inBlocks(qsizetype(count), [&](qsizetype first, qsizetype last) {
        for (qsizetype position = first; position < last; ++position) {
            const QByteArrayView record = recordOfSource(sources[size_t(position)]);
            std::copy(record.cbegin(), record.cend(), records + m_starts[size_t(position)]);
        }
    });

    m_entries.resize(count);
    m_rankedFacts.resize(count);
    AttributeClasses classes(m_attributeClasses);
    // The previous index's attribute classes as this one numbers them, each looked up once.
    std::vector<qint64> classesOfPrevious(previous ? previous->m_attributeClasses.size() : 0, -1);
    for (size_t position = 0; position < count; ++position) {
        const qsizetype source = sources[position];
        if (source >= 0) {
            m_entries[position] = previous->m_entries[size_t(source)];
            m_rankedFacts[position] = previous->rankedFacts(source);
            qint64 &number = classesOfPrevious[m_rankedFacts[position].attributesClass];
            if (number < 0)
                number = classes.numberOf(previous->attributesAt(source));
            m_rankedFacts[position].attributesClass = quint32(number);
        } else {
            FoldedAsset &made = foldedBlockOf(source).assets[placeInBlock(source)];
            m_entries[position] = std::move(made.entry);
            m_rankedFacts[position] = {made.id, made.rankedWords, classes.numberOf(made.attributes),
                                       made.isInTrash};
        }
    }
}

std::shared_ptr<const SearchIndex> SearchIndex::updated(const AssetList &assets,
                                                        std::shared_ptr<const SearchIndex> previous) {
    if (previous && previous->isOf(assets))
        return previous;
    return std::make_shared<const SearchIndex>(assets, previous.get());
}

bool SearchIndex::isOf(const AssetList &assets) const {
    if (size() != assets.size())
        return false;
    std::atomic<bool> holdsAll = true;
    inBlocks(assets.size(), [&](qsizetype first, qsizetype last) {
        for (qsizetype position = first;
             position < last && holdsAll.load(std::memory_order_relaxed); ++position) {
            if (!holdsSearchedFieldsOf(position, assets[position]))
                holdsAll = false;
        }
    });
    return holdsAll;
}

SearchIndex::SearchIndex(const SearchIndex &indexed, const AssetList &appended)
    : m_entries(indexed.m_entries)
    , m_rankedFacts(indexed.m_rankedFacts)
    , m_attributeClasses(indexed.m_attributeClasses)
    , m_records(indexed.m_records)
    , m_appendedRecords(indexed.m_appendedRecords)
    , m_starts(indexed.m_starts)
    , m_holdsWideRecords(indexed.m_holdsWideRecords)
    , m_foldedCount(appended.size()) {
    AttributeClasses classes(m_attributeClasses);
    QString scratch;
    for (const Asset &asset : appended) {
        const qsizetype start = m_appendedRecords.size();
        FoldedAsset folded = foldedAsset(asset, scratch, m_appendedRecords);
        m_holdsWideRecords = m_holdsWideRecords || SearchIndexRecord::holdsWideUnits(
                                                       QByteArrayView(m_appendedRecords).sliced(start));
        m_starts.push_back(m_records.size() + m_appendedRecords.size());
        m_entries.push_back(std::move(folded.entry));
        m_rankedFacts.push_back(
            {folded.id, folded.rankedWords, classes.numberOf(folded.attributes), folded.isInTrash});
    }
    if (m_appendedRecords.size() > appendedRecordsLimit) {
        m_records += m_appendedRecords;
        m_appendedRecords.clear();
    }
}

QByteArrayView SearchIndex::recordAt(qsizetype position) const {
    const qsizetype start = m_starts[size_t(position)];
    const qsizetype length = m_starts[size_t(position) + 1] - start;
    if (start < m_records.size())
        return QByteArrayView(m_records).sliced(start, length);
    return QByteArrayView(m_appendedRecords).sliced(start - m_records.size(), length);
}

void SearchIndex::AssetTexts::read(const SearchIndex &index, qsizetype position) {
    m_record.read(index.recordAt(position));
    m_highLevelTagCount = qsizetype(index.m_entries[size_t(position)].highLevelTagCount);
}

void SearchIndex::AssetTexts::readSearchableText(const SearchIndex &index, qsizetype position) {
    m_record.read(index.recordAt(position), textFieldCount);
    m_highLevelTagCount = 0;
}

QStringView SearchIndex::AssetTexts::searchableText() const {
    return m_record.text().first(m_record.end(textFieldCount - 1));
}

QStringView SearchIndex::AssetTexts::piece(qsizetype piece) const {
    // Each text field but the first starts after the space that ends the one before; the texts after them
    // follow on directly.
    const qsizetype start =
        piece == 0 ? 0 : m_record.end(piece - 1) + (piece < qsizetype(textFieldCount) ? 1 : 0);
    return m_record.text().sliced(start, m_record.end(piece) - start);
}

qsizetype SearchIndex::AssetTexts::firstTagPiece(TagKind kind) const {
    // The high-level tags follow the summary, screen type and content subtype; the UI element tags end it.
    const qsizetype firstHighLevelTag = textFieldCount + 3;
    return kind == TagKind::highLevel ? firstHighLevelTag : firstHighLevelTag + m_highLevelTagCount;
}

qsizetype SearchIndex::AssetTexts::tagCount(TagKind kind) const {
    return kind == TagKind::highLevel ? m_highLevelTagCount : m_record.pieceCount() - firstTagPiece(kind);
}

QStringView SearchIndex::AssetTexts::field(TextField field) const {
    return piece(qsizetype(field));
}

// The bytes a term is made of in a record of either width: its Latin-1 bytes (none when it holds a unit
// past Latin-1, which no one-byte record holds) and, when the index holds two-byte records, its code units.
static QList<QByteArray> patternsOf(const QString &term, bool withWideUnits) {
    QList<QByteArray> patterns;
    if (std::all_of(term.cbegin(), term.cend(), [](QChar unit) { return unit.unicode() <= 0xff; }))
        patterns.append(term.toLatin1());
    if (withWideUnits)
        patterns.append(QByteArray(reinterpret_cast<const char *>(term.utf16()), term.size() * 2));
    return patterns;
}

std::vector<bool> SearchIndex::matchesOf(const QStringList &terms) const {
    std::vector<bool> matches(m_entries.size(), false);
    AssetTexts texts;
    const auto test = [&](qsizetype position, const QString &term) {
        if (matches[size_t(position)])
            return;
        texts.readSearchableText(*this, position);
        matches[size_t(position)] = SearchVocabulary::matchesAtWordStart(term, texts.searchableText());
    };
    for (const QString &term : terms) {
        if (term.isEmpty()) {
            for (qsizetype position = 0; position < size(); ++position)
                test(position, term);
            continue;
        }
        // Each hit of a scan only points at an asset worth testing; the test of that asset's own text
        // decides, so a hit in another of its texts, across two records or not at a word start changes
        // nothing. The scan then goes on from the next asset's record.
        for (const QByteArray &pattern : patternsOf(term, m_holdsWideRecords)) {
            const QByteArrayMatcher matcher(pattern);
            // Each of the two runs, `offset` being where it starts in the two taken as one.
            const auto scan = [&](const QByteArray &records, qsizetype offset) {
                qsizetype from = 0;
                for (qsizetype hit = matcher.indexIn(records, from); hit >= 0;
                     hit = matcher.indexIn(records, from)) {
                    const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset + hit);
                    test(qsizetype(next - m_starts.cbegin()) - 1, term);
                    from = *next - offset;
                }
            };
            scan(m_records, 0);
            scan(m_appendedRecords, m_records.size());
        }
    }
    return matches;
}

std::vector<qsizetype> SearchIndex::positionsOf(const AssetList &assets) const {
    std::vector<qsizetype> positions(size_t(assets.size()), -1);
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one (the library's whole list finds each at the first try). Once an asset is not found the
    // walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < size() && rankedFacts(position).id != id)
            ++position;
        if (position == size())
            break;
        positions[size_t(index)] = position++;
    }
    return positions;
}

} // namespace tarvel
