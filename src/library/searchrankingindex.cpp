/*
 * Turns a list of assets into immutable entries, one per list position, each holding the raw
 * ranked fields and lower-cased copies of the texts. The constructor first decides for each
 * position whether an entry of the previous index can be shared, which needs Entry::isOf to find
 * the raw fields equal, and collects the remaining positions. Entry::of then builds those, on the
 * calling thread when they are few and on the thread pool otherwise. Both the copying and the
 * comparison rest on the two tie functions, which have to list the same fields in the same order.
 */
#include "library/searchrankingindex.h"

#include <QHash>
#include <QtConcurrent>

#include <tuple>

namespace tarvel {

namespace {

// Entries folded by one task of the thread pool.
constexpr qsizetype foldingBlockSize = 2048;

// The asset fields an entry is made from, in one order for the asset and for the entry's copy of them.
auto rankedFieldsOf(const Asset &asset) {
    // The tuple holds references, so it is valid only while the asset lives. A field that goes
    // into an entry but is left out here would let an outdated entry be taken over after that
    // field changed.
    return std::tie(asset.id, asset.isInTrash, asset.tagIDs, asset.aiColorScheme, asset.aiPlatform,
                    asset.aiNavPattern, asset.aiSurface, asset.aiScreenType, asset.name, asset.aiSummary,
                    asset.ocrText, asset.notes, asset.aiLabels, asset.aiCaption, asset.aiContentSubtype,
                    asset.aiComponentsCore, asset.aiComponentsFree, asset.highLevelTags, asset.uiElementTags);
}

// For a const entry, to compare; for one being made, to fill.
template <typename Entry> auto rankedFieldsOfEntry(Entry &entry) {
    // Five of the fields sit in the nested attributes; the tie puts them at the places they have
    // in rankedFieldsOf.
    auto &attributes = entry.attributes;
    return std::tie(entry.id, entry.isInTrash, entry.tagIDs, attributes.aiColorScheme, attributes.aiPlatform,
                    attributes.aiNavPattern, attributes.aiSurface, attributes.aiScreenType, entry.name,
                    entry.aiSummary, entry.ocrText, entry.notes, entry.aiLabels, entry.aiCaption,
                    entry.aiContentSubtype, entry.aiComponentsCore, entry.aiComponentsFree, entry.highLevelTags,
                    entry.uiElementTags);
}

// Keeps order and count, so a lowered tag has the same index as the ScoredTag it came from.
QStringList loweredTags(const QList<ScoredTag> &tags) {
    QStringList lowered;
    lowered.reserve(tags.size());
    for (const ScoredTag &tag : tags)
        lowered.append(tag.tag.toLower());
    return lowered;
}

size_t hashOf(const SearchAttributes &attributes) {
    // An absent value hashes like an empty one, so equal hashes do not prove equal attributes.
    const QString none;
    return qHashMulti(0, attributes.aiColorScheme.value_or(none), attributes.aiPlatform.value_or(none),
                      attributes.aiNavPattern.value_or(none), attributes.aiSurface.value_or(none),
                      attributes.aiScreenType.value_or(none));
}

} // namespace

SearchRankingIndex::Entry SearchRankingIndex::Entry::of(const Asset &asset) {
    Entry entry;
    // Assigning to a tuple of references writes through to the members of the entry.
    rankedFieldsOfEntry(entry) = rankedFieldsOf(asset);
    entry.attributesHash = hashOf(entry.attributes);
    entry.loweredName = asset.name.toLower();
    entry.loweredSummary = asset.aiSummary.toLower();
    entry.loweredCaption = asset.aiCaption.value_or(QString()).toLower();
    entry.loweredOcrText = asset.ocrText.toLower();
    entry.loweredNotes = asset.notes.toLower();
    entry.loweredLabels = asset.aiLabels.toLower();
    entry.loweredScreenType = asset.aiScreenType.value_or(QString()).toLower();
    entry.loweredContentSubtype = asset.aiContentSubtype.value_or(QString()).toLower();
    // The space keeps neighbours apart: "Card" and "Tab Bar" become "card tab bar", not one run-on
    // word.
    entry.loweredCoreComponents = asset.aiComponentsCore.join(u' ').toLower();
    entry.loweredFreeComponents = asset.aiComponentsFree.join(u' ').toLower();
    entry.loweredHighLevelTags = loweredTags(asset.highLevelTags);
    entry.loweredUIElementTags = loweredTags(asset.uiElementTags);
    return entry;
}

bool SearchRankingIndex::Entry::isOf(const Asset &asset) const {
    return rankedFieldsOfEntry(*this) == rankedFieldsOf(asset);
}

SearchRankingIndex::SearchRankingIndex(const QList<Asset> &assets, const SearchRankingIndex *previous) {
    m_entries.resize(size_t(assets.size()));
    // The previous index's entries are looked up at the same position, and by id once an asset moved.
    QHash<Uuid, qsizetype> previousPositionsByID;
    const auto previousEntry = [&](qsizetype position, const Uuid &id) -> std::shared_ptr<const Entry> {
        if (position < previous->size() && previous->m_entries[size_t(position)]->id == id)
            return previous->m_entries[size_t(position)];
        // Filled at the first asset that is not at its old position, so an unmoved list does not
        // pay for the hash.
        if (previousPositionsByID.isEmpty()) {
            previousPositionsByID.reserve(previous->size());
            // Runs backwards because insert replaces: if several entries share an id, the lowest
            // position wins.
            for (qsizetype index = previous->size() - 1; index >= 0; --index)
                previousPositionsByID.insert(previous->m_entries[size_t(index)]->id, index);
        }
        const qsizetype found = previousPositionsByID.value(id, -1);
        return found < 0 ? nullptr : previous->m_entries[size_t(found)];
    };
    std::vector<qsizetype> toFold;
    for (qsizetype position = 0; position < assets.size(); ++position) {
        const Asset &asset = assets[position];
        std::shared_ptr<const Entry> kept = previous ? previousEntry(position, asset.id) : nullptr;
        if (kept && kept->isOf(asset))
            m_entries[size_t(position)] = std::move(kept);
        else
            toFold.push_back(position);
    }
    m_foldedCount = qsizetype(toFold.size());

    // Folding is the long part of a whole library's index: it runs in blocks on the thread pool, each
    // block writing the entries of its own positions.
    const auto fold = [&](qsizetype first, qsizetype last) {
        for (qsizetype index = first; index < last; ++index) {
            const qsizetype position = toFold[size_t(index)];
            // The tasks write distinct elements of a vector that already has its full size, so
            // they need no lock.
            m_entries[size_t(position)] = std::make_shared<const Entry>(Entry::of(assets[position]));
        }
    };
    if (m_foldedCount <= foldingBlockSize) {
        fold(0, m_foldedCount);
        return;
    }
    QList<std::pair<qsizetype, qsizetype>> blocks;
    // With 5000 entries to fold, the blocks are 0 to 2048, 2048 to 4096 and 4096 to 5000, the end
    // being exclusive.
    for (qsizetype start = 0; start < m_foldedCount; start += foldingBlockSize)
        blocks.append({start, std::min(m_foldedCount, start + foldingBlockSize)});
    // Has to block: the tasks use fold, toFold and assets by reference, and until they finish some
    // slots of m_entries are still null.
    QtConcurrent::blockingMap(blocks, [&fold](const std::pair<qsizetype, qsizetype> &block) {
        fold(block.first, block.second);
    });
}

} // namespace tarvel
