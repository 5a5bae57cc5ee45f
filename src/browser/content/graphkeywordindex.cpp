/*
 * Maps ids, tags and lower-cased analysis words to positions in an asset list, so that a lookup
 * needs no pass over the library. Both constructors feed the assets in list order through add,
 * which keeps the position lists ascending.
 */
#include "browser/content/graphkeywordindex.h"

#include "browser/content/graphkeywords.h"

namespace tarvel {

namespace {

// Adds `position` to a list that holds ascending positions, unless it is already the last: an asset
// naming a tag or a word twice is listed once.
void appendOnce(GraphKeywordIndex::Positions &positions, qint32 position) {
    // Comparing with the last entry is enough because one asset is added completely before the
    // next.
    if (positions.empty() || positions.back() != position)
        positions.push_back(position);
}

const GraphKeywordIndex::Positions noPositions;

} // namespace

GraphKeywordIndex::GraphKeywordIndex(const AssetList &assets, quint64 revision)
    : m_revision(revision) {
    m_isInTrash.reserve(size_t(assets.size()));
    m_positions.reserve(assets.size());
    QString word; // keeps its storage from word to word
    qint32 position = 0;
    for (const Asset &asset : assets)
        add(asset, position++, word);
}

GraphKeywordIndex::GraphKeywordIndex(const GraphKeywordIndex &earlier, const AssetList &appended,
                                     quint64 revision)
    : GraphKeywordIndex(earlier) {
    m_revision = revision;
    // Numbering goes on where the earlier index ends: after 100 assets the first appended one gets
    // 100. The earlier assets are not read again, so they must be unchanged and in the same order.
    auto position = qint32(size());
    QString word;
    for (const Asset &asset : appended)
        add(asset, position++, word);
}

void GraphKeywordIndex::add(const Asset &asset, qint32 position, QString &word) {
    m_isInTrash.push_back(asset.isInTrash);
    // The first asset with an id keeps it; a later one still takes up a position and is listed
    // under its tags and words.
    if (!m_positions.contains(asset.id))
        m_positions.insert(asset.id, position);
    for (const Uuid &tag : asset.tagIDs)
        appendOnce(m_tagPositions[tag], position);
    graphconnections::forEachKeyword(asset, [&](QStringView text) {
        graphconnections::lowerInto(text, word);
        appendOnce(m_wordPositions[word], position);
    });
}

std::optional<qsizetype> GraphKeywordIndex::positionOf(const Uuid &id) const {
    const auto found = m_positions.constFind(id);
    if (found == m_positions.cend())
        return std::nullopt;
    return *found;
}

const GraphKeywordIndex::Positions &GraphKeywordIndex::positionsWithTag(const Uuid &tag) const {
    const auto found = m_tagPositions.constFind(tag);
    // An unknown tag gives the shared empty list, so callers can loop without a check.
    return found == m_tagPositions.cend() ? noPositions : *found;
}

const GraphKeywordIndex::Positions &GraphKeywordIndex::positionsWithWord(const QString &loweredWord) const {
    // The match is exact: a word that is not lower-cased as in add finds nothing.
    const auto found = m_wordPositions.constFind(loweredWord);
    return found == m_wordPositions.cend() ? noPositions : *found;
}

} // namespace tarvel
