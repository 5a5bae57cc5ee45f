#include "library/searchindex.h"

#include "library/searchvocabulary.h"
#include "platform/parallelblocks.h"

#include <QHash>
#include <QStringMatcher>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <unordered_map>

namespace tarvel {

namespace {

// Assets one task of the thread pool folds or lays out.
constexpr qsizetype blockSize = 2048;

// Runs `work(first, last)` over [0, count) in blocks on several threads; a short range runs here.
template <typename Work> void inBlocks(qsizetype count, const Work &work) {
    if (count <= blockSize) {
        work(qsizetype(0), count);
        return;
    }
    runBlocksInParallel((count + blockSize - 1) / blockSize, [&work, count](qsizetype block) {
        work(block * blockSize, std::min(count, (block + 1) * blockSize));
    });
}

// The asset fields an entry is made from but its attributes, in one order for the asset and for the entry's
// copy of them.
auto searchedFieldsOf(const Asset &asset) {
    return std::tie(asset.id, asset.isInTrash, asset.tagIDs, asset.name, asset.aiSummary, asset.ocrText,
                    asset.notes, asset.aiLabels, asset.aiCaption, asset.aiContentSubtype, asset.sourceTitle,
                    asset.aiComponentsCore, asset.aiComponentsFree, asset.highLevelTags, asset.uiElementTags);
}

// For a const entry, to compare; for one being made, to fill.
template <typename Entry> auto searchedFieldsOfEntry(Entry &entry) {
    return std::tie(entry.id, entry.isInTrash, entry.tagIDs, entry.name, entry.aiSummary, entry.ocrText,
                    entry.notes, entry.aiLabels, entry.aiCaption, entry.aiContentSubtype, entry.sourceTitle,
                    entry.aiComponentsCore, entry.aiComponentsFree, entry.highLevelTags, entry.uiElementTags);
}

// The filtered attributes, of an asset or as an entry holds them, in one order.
template <typename Holder> auto attributeFieldsOf(Holder &holder) {
    return std::tie(holder.aiColorScheme, holder.aiPlatform, holder.aiNavPattern, holder.aiSurface,
                    holder.aiScreenType);
}

// The fields of the searchable text, in the order of SearchIndex::TextField.
auto textFieldsOf(const Asset &asset) {
    return std::tie(asset.name, asset.notes, asset.aiLabels, asset.ocrText, asset.sourceTitle,
                    asset.aiCaption, asset.aiComponentsCore, asset.aiComponentsFree);
}

QString textOf(const QString &field) {
    return field;
}
QString textOf(const std::optional<QString> &field) {
    return field.value_or(QString());
}
QString textOf(const QStringList &field) {
    return field.join(u' ');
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
        text += textOf(field).toLower();
        fieldEnds[index++] = text.size() - start;
    };
    std::apply([&append](const auto &...fields) { (append(fields), ...); }, textFieldsOf(asset));
}

QStringList loweredTags(const QList<ScoredTag> &tags) {
    QStringList lowered;
    lowered.reserve(tags.size());
    for (const ScoredTag &tag : tags)
        lowered.append(tag.tag.toLower());
    return lowered;
}

size_t hashOf(const SearchAttributes &attributes) {
    const QString none;
    return qHashMulti(0, attributes.aiColorScheme.value_or(none), attributes.aiPlatform.value_or(none),
                      attributes.aiNavPattern.value_or(none), attributes.aiSurface.value_or(none),
                      attributes.aiScreenType.value_or(none));
}

// The words of the texts the ranking reads of an entry: its searchable text and those read alone.
WordStartSignature rankedWordsOf(const SearchIndex::Entry &entry, QStringView searchableText) {
    WordStartSignature words;
    words.addWordsOf(searchableText);
    for (const QString *text : {&entry.loweredSummary, &entry.loweredScreenType, &entry.loweredContentSubtype})
        words.addWordsOf(*text);
    for (const QStringList *tags : {&entry.loweredHighLevelTags, &entry.loweredUIElementTags}) {
        for (const QString &tag : *tags)
            words.addWordsOf(tag);
    }
    return words;
}

// The attributes of the entries one pass makes, each distinct value held once.
class SharedAttributes final {
public:
    // The held attributes equal to the asset's, held now if none were; `hash` is their hash.
    std::shared_ptr<const SearchAttributes> of(const Asset &asset, size_t &hash) {
        SearchAttributes attributes;
        attributeFieldsOf(attributes) = attributeFieldsOf(asset);
        hash = hashOf(attributes);
        const auto [first, last] = m_byHash.equal_range(hash);
        for (auto held = first; held != last; ++held) {
            if (*held->second == attributes)
                return held->second;
        }
        return m_byHash.emplace(hash, std::make_shared<const SearchAttributes>(std::move(attributes)))->second;
    }

private:
    std::unordered_multimap<size_t, std::shared_ptr<const SearchAttributes>> m_byHash;
};

// The entry of `asset`; its searchable text is appended to `text`, the words of its ranked texts set in
// `rankedWords`.
SearchIndex::Entry foldedEntry(const Asset &asset, QString &text, WordStartSignature &rankedWords,
                               SharedAttributes &sharedAttributes) {
    SearchIndex::Entry entry;
    searchedFieldsOfEntry(entry) = searchedFieldsOf(asset);
    entry.attributes = sharedAttributes.of(asset, entry.attributesHash);
    entry.loweredSummary = asset.aiSummary.toLower();
    entry.loweredScreenType = asset.aiScreenType.value_or(QString()).toLower();
    entry.loweredContentSubtype = asset.aiContentSubtype.value_or(QString()).toLower();
    entry.loweredHighLevelTags = loweredTags(asset.highLevelTags);
    entry.loweredUIElementTags = loweredTags(asset.uiElementTags);
    const qsizetype start = text.size();
    appendFoldedText(asset, text, entry.textFieldEnds);
    rankedWords = rankedWordsOf(entry, QStringView(text).sliced(start));
    return entry;
}

} // namespace

bool SearchIndex::Entry::isOf(const Asset &asset) const {
    return searchedFieldsOfEntry(*this) == searchedFieldsOf(asset) &&
           attributeFieldsOf(*attributes) == attributeFieldsOf(asset);
}

// The distinct attributes of entries, each given a number once, in the order first met.
class AttributeClasses final {
public:
    explicit AttributeClasses(std::vector<SearchAttributes> &classes)
        : m_classes(classes) {
        for (size_t number = 0; number < m_classes.size(); ++number)
            m_numbersByHash.emplace(hashOf(m_classes[number]), quint32(number));
    }

    quint32 numberOf(const SearchIndex::Entry &entry) {
        const auto [first, last] = m_numbersByHash.equal_range(entry.attributesHash);
        for (auto known = first; known != last; ++known) {
            if (m_classes[known->second] == *entry.attributes)
                return known->second;
        }
        const quint32 number = quint32(m_classes.size());
        m_classes.push_back(*entry.attributes);
        m_numbersByHash.emplace(entry.attributesHash, number);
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
    std::array<qsizetype, textFieldCount> fieldEnds;
    QString text;
    appendFoldedText(asset, text, fieldEnds);
    return text;
}

SearchIndex::SearchIndex(const QList<Asset> &assets, const SearchIndex *previous,
                         const AssetListLease::Reading *reading) {
    const size_t count = size_t(assets.size());
    m_entries.resize(count);
    // The previous index's entries are looked up at the same position, and by id once an asset moved.
    QHash<Uuid, qsizetype> previousPositionsByID;
    const auto previousPosition = [&](qsizetype position, const Uuid &id) -> qsizetype {
        if (position < previous->size() && previous->m_entries[size_t(position)]->id == id)
            return position;
        if (previousPositionsByID.isEmpty()) {
            previousPositionsByID.reserve(previous->size());
            for (qsizetype index = previous->size() - 1; index >= 0; --index)
                previousPositionsByID.insert(previous->m_entries[size_t(index)]->id, index);
        }
        return previousPositionsByID.value(id, -1);
    };
    // Where each asset's text comes from: its position in the previous index, or -1 - its place among
    // the texts folded now.
    std::vector<qsizetype> sources(count);
    std::vector<qsizetype> toFold;
    std::vector<WordStartSignature> rankedWords(count);
    for (qsizetype position = 0; position < assets.size(); ++position) {
        if (reading)
            reading->letGoIfAskedBack();
        const Asset &asset = assets[position];
        const qsizetype kept = previous ? previousPosition(position, asset.id) : -1;
        if (kept >= 0 && previous->m_entries[size_t(kept)]->isOf(asset)) {
            m_entries[size_t(position)] = previous->m_entries[size_t(kept)];
            rankedWords[size_t(position)] = previous->m_rankedFacts[size_t(kept)].rankedWords;
            sources[size_t(position)] = kept;
        } else {
            sources[size_t(position)] = -1 - qsizetype(toFold.size());
            toFold.push_back(position);
        }
    }
    m_foldedCount = qsizetype(toFold.size());

    // Folding is the long part of a whole library's index: it runs in blocks on the thread pool, each
    // block writing the entries of its own positions and their texts end to end into one text of its own.
    // A text per asset instead, 100,000 small blocks between the entries, left as many holes once laid out.
    std::vector<QString> blockTexts(
        size_t(std::max<qsizetype>(1, (m_foldedCount + blockSize - 1) / blockSize)));
    std::vector<qsizetype> foldedEnds(toFold.size()); // where each folded text ends in its block's text
    inBlocks(m_foldedCount, [&](qsizetype first, qsizetype last) {
        QString &text = blockTexts[size_t(first / blockSize)];
        SharedAttributes sharedAttributes;
        for (qsizetype index = first; index < last && !(reading && reading->isAskedBack()); ++index) {
            const qsizetype position = toFold[size_t(index)];
            m_entries[size_t(position)] = std::make_shared<const Entry>(
                foldedEntry(assets[position], text, rankedWords[size_t(position)], sharedAttributes));
            foldedEnds[size_t(index)] = text.size();
        }
    });
    const auto textOfSource = [&](qsizetype source) {
        if (source >= 0)
            return previous->textAt(source);
        const qsizetype index = -1 - source;
        const qsizetype start = index % blockSize == 0 ? 0 : foldedEnds[size_t(index - 1)];
        return QStringView(blockTexts[size_t(index / blockSize)])
            .mid(start, foldedEnds[size_t(index)] - start);
    };
    if (reading) {
        reading->letGoIfAskedBack(); // a block stopped early left its entries unmade
        reading->letGo();            // the texts are laid out from what was folded
    }

    // The texts are laid end to end, each block copying its own into place.
    m_starts.resize(count + 1);
    qsizetype length = 0;
    for (size_t position = 0; position < count; ++position) {
        m_starts[position] = length;
        length += textOfSource(sources[position]).size() + 1;
    }
    m_starts[count] = length;
    m_texts.resize(length);
    QChar *const texts = m_texts.data();
    inBlocks(qsizetype(count), [&](qsizetype first, qsizetype last) {
        for (qsizetype position = first; position < last; ++position) {
            const QStringView text = textOfSource(sources[size_t(position)]);
            QChar *const start = texts + m_starts[size_t(position)];
            std::copy(text.cbegin(), text.cend(), start);
            start[text.size()] = u'\n';
        }
    });
    appendRankedFacts(rankedWords);
}

std::shared_ptr<const SearchIndex> SearchIndex::updated(const QList<Asset> &assets,
                                                        std::shared_ptr<const SearchIndex> previous,
                                                        const AssetListLease::Reading *reading) {
    if (previous && previous->isOf(assets, reading))
        return previous;
    return std::make_shared<const SearchIndex>(assets, previous.get(), reading);
}

bool SearchIndex::isOf(const QList<Asset> &assets, const AssetListLease::Reading *reading) const {
    if (size() != assets.size())
        return false;
    for (qsizetype position = 0; position < assets.size(); ++position) {
        if (reading)
            reading->letGoIfAskedBack();
        if (!m_entries[size_t(position)]->isOf(assets[position]))
            return false;
    }
    return true;
}

SearchIndex::SearchIndex(const SearchIndex &indexed, const QList<Asset> &appended)
    : m_entries(indexed.m_entries)
    , m_rankedFacts(indexed.m_rankedFacts)
    , m_attributeClasses(indexed.m_attributeClasses)
    , m_texts(indexed.m_texts)
    , m_appendedTexts(indexed.m_appendedTexts)
    , m_starts(indexed.m_starts)
    , m_foldedCount(appended.size()) {
    std::vector<WordStartSignature> rankedWords;
    rankedWords.reserve(size_t(appended.size()));
    SharedAttributes sharedAttributes;
    for (const Asset &asset : appended) {
        m_entries.push_back(std::make_shared<const Entry>(
            foldedEntry(asset, m_appendedTexts, rankedWords.emplace_back(), sharedAttributes)));
        m_appendedTexts += u'\n';
        m_starts.push_back(m_texts.size() + m_appendedTexts.size());
    }
    appendRankedFacts(rankedWords);
    if (m_appendedTexts.size() > appendedTextsLimit) {
        m_texts += m_appendedTexts;
        m_appendedTexts.clear();
    }
}

void SearchIndex::appendRankedFacts(const std::vector<WordStartSignature> &rankedWords) {
    const size_t first = m_rankedFacts.size();
    m_rankedFacts.resize(m_entries.size());
    AttributeClasses classes(m_attributeClasses);
    for (size_t position = first; position < m_entries.size(); ++position) {
        const Entry &entry = *m_entries[position];
        m_rankedFacts[position] = {entry.id, rankedWords[position - first], classes.numberOf(entry),
                                   entry.isInTrash};
    }
}

QStringView SearchIndex::textAt(qsizetype position) const {
    const qsizetype start = m_starts[size_t(position)];
    const qsizetype length = m_starts[size_t(position) + 1] - start - 1;
    if (start < m_texts.size())
        return QStringView(m_texts).mid(start, length);
    return QStringView(m_appendedTexts).mid(start - m_texts.size(), length);
}

QStringView SearchIndex::textFieldAt(qsizetype position, TextField field) const {
    const auto &ends = m_entries[size_t(position)]->textFieldEnds;
    const size_t index = size_t(field);
    // Each field but the first starts after the space that ends the one before.
    const qsizetype start = index == 0 ? 0 : ends[index - 1] + 1;
    return textAt(position).mid(start, ends[index] - start);
}

std::vector<bool> SearchIndex::matchesOf(const QStringList &terms) const {
    std::vector<bool> matches(m_entries.size(), false);
    for (const QString &term : terms) {
        // Each hit of the scan only points at an asset worth testing; the test of that asset's own text
        // decides, so a hit across two texts or not at a word start changes nothing. The scan then goes
        // on from the next asset's text.
        const QStringMatcher matcher(term, Qt::CaseSensitive);
        // Each of the two texts, `offset` being where it starts in the two taken as one.
        const auto scan = [&](const QString &texts, qsizetype offset) {
            qsizetype from = 0;
            for (qsizetype hit = matcher.indexIn(texts, from); hit >= 0; hit = matcher.indexIn(texts, from)) {
                const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset + hit);
                if (next == m_starts.cend())
                    break; // an empty term past the last text
                const qsizetype position = qsizetype(next - m_starts.cbegin()) - 1;
                if (!matches[size_t(position)] &&
                    SearchVocabulary::matchesAtWordStart(term, textAt(position)))
                    matches[size_t(position)] = true;
                from = *next - offset;
            }
        };
        scan(m_texts, 0);
        scan(m_appendedTexts, m_texts.size());
    }
    return matches;
}

std::vector<qsizetype> SearchIndex::positionsOf(const QList<Asset> &assets) const {
    std::vector<qsizetype> positions(size_t(assets.size()), -1);
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one (the library's whole list finds each at the first try). Once an asset is not found the
    // walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < size() && m_entries[size_t(position)]->id != id)
            ++position;
        if (position == size())
            break;
        positions[size_t(index)] = position++;
    }
    return positions;
}

} // namespace tarvel
