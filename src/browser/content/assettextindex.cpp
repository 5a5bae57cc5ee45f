#include "browser/content/assettextindex.h"

#include "library/searchvocabulary.h"

#include <QStringMatcher>

#include <algorithm>

namespace tarvel {

AssetTextIndex::AssetTextIndex(const QList<Asset> &libraryAssets, quint64 revision,
                               const AssetTextIndex *previous)
    : AssetTextIndex(assetfiltering::ListFields::of(libraryAssets, revision), previous) {}

AssetTextIndex::AssetTextIndex(assetfiltering::ListFields list, const AssetTextIndex *previous)
    : m_revision(list.revision)
    , m_ids(std::move(list.ids))
    , m_fields(std::move(list.fields)) {
    m_starts.reserve(m_fields.size() + 1);
    QHash<Uuid, qsizetype> previousPositionsByID;
    if (previous)
        m_texts.reserve(previous->m_texts.size());
    for (qsizetype position = 0; position < m_ids.size(); ++position) {
        const assetfiltering::SearchableFields &fields = m_fields[size_t(position)];
        m_starts.push_back(m_texts.size());
        const std::optional<QStringView> kept =
            previous ? previous->unchangedText(m_ids.at(position), fields, position, previousPositionsByID)
                     : std::nullopt;
        if (kept)
            m_texts += *kept;
        else
            m_texts += fields.text();
        m_texts += u'\n';
    }
    m_starts.push_back(m_texts.size());
    m_texts.squeeze();
}

QStringView AssetTextIndex::textAt(qsizetype position) const {
    const qsizetype start = m_starts[size_t(position)];
    return QStringView(m_texts).mid(start, m_starts[size_t(position) + 1] - start - 1);
}

std::optional<QStringView> AssetTextIndex::unchangedText(const Uuid &id,
                                                         const assetfiltering::SearchableFields &fields,
                                                         qsizetype positionGuess,
                                                         QHash<Uuid, qsizetype> &positionsByID) const {
    qsizetype position = positionGuess;
    if (position >= m_ids.size() || m_ids.at(position) != id) {
        // Only a list whose assets moved gets here; the positions are then looked up by ID.
        if (positionsByID.isEmpty()) {
            positionsByID.reserve(m_ids.size());
            for (qsizetype index = 0; index < m_ids.size(); ++index)
                positionsByID.insert(m_ids.at(index), index);
        }
        position = positionsByID.value(id, -1);
        if (position < 0)
            return std::nullopt;
    }
    if (m_fields[size_t(position)] != fields)
        return std::nullopt;
    return textAt(position);
}

std::vector<bool> AssetTextIndex::matchesOf(const QStringList &terms) const {
    std::vector<bool> matches(size_t(m_ids.size()), false);
    for (const QString &term : terms) {
        // Each hit of the scan only points at an asset worth testing; the test of that asset's own text
        // decides, so a hit across two texts or not at a word start changes nothing. The scan then goes
        // on from the next asset's text.
        const QStringMatcher matcher(term, Qt::CaseSensitive);
        qsizetype from = 0;
        for (qsizetype hit = matcher.indexIn(m_texts, from); hit >= 0; hit = matcher.indexIn(m_texts, from)) {
            const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), hit);
            if (next == m_starts.cend())
                break; // an empty term past the last text
            const qsizetype position = qsizetype(next - m_starts.cbegin()) - 1;
            if (!matches[size_t(position)] && SearchVocabulary::matchesAtWordStart(term, textAt(position)))
                matches[size_t(position)] = true;
            from = *next;
        }
    }
    return matches;
}

std::vector<qsizetype> AssetTextIndex::positionsOf(const QList<Asset> &assets) const {
    std::vector<qsizetype> positions(size_t(assets.size()), -1);
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one (the library's whole list finds each at the first try). Once an asset is not found the
    // walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < m_ids.size() && m_ids.at(position) != id)
            ++position;
        if (position == m_ids.size())
            break;
        positions[size_t(index)] = position++;
    }
    return positions;
}

} // namespace tarvel
