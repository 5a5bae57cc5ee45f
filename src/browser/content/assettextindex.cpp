#include "browser/content/assettextindex.h"

#include "browser/content/assetfiltering.h"
#include "library/searchvocabulary.h"

#include <QStringMatcher>

#include <algorithm>
#include <numeric>

namespace tarvel {

AssetTextIndex::AssetTextIndex(QList<Asset> libraryAssets)
    : m_assets(std::move(libraryAssets)) {
    m_starts.reserve(size_t(m_assets.size()) + 1);
    for (const Asset &asset : std::as_const(m_assets)) {
        m_starts.push_back(m_texts.size());
        m_texts += assetfiltering::searchableText(asset);
        m_texts += u'\n';
    }
    m_starts.push_back(m_texts.size());
    m_texts.squeeze();
}

bool AssetTextIndex::isBuiltOver(const QList<Asset> &libraryAssets) const {
    return assetfiltering::isSameList(m_assets, libraryAssets);
}

QStringView AssetTextIndex::textAt(qsizetype position) const {
    const qsizetype start = m_starts[size_t(position)];
    return QStringView(m_texts).mid(start, m_starts[size_t(position) + 1] - start - 1);
}

std::vector<bool> AssetTextIndex::matchesOf(const QStringList &terms) const {
    std::vector<bool> matches(size_t(m_assets.size()), false);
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
    if (assetfiltering::isSameList(assets, m_assets)) {
        std::iota(positions.begin(), positions.end(), qsizetype(0));
        return positions;
    }
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one. Once an asset is not found the walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < m_assets.size() && m_assets.at(position).id != id)
            ++position;
        if (position == m_assets.size())
            break;
        positions[size_t(index)] = position++;
    }
    return positions;
}

} // namespace tarvel
