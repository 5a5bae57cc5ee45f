#include "browser/content/assettextindex.h"

#include "browser/content/assetfiltering.h"

namespace tarvel {

AssetTextIndex::AssetTextIndex(QList<Asset> libraryAssets)
    : m_assets(std::move(libraryAssets)) {
    m_texts.reserve(size_t(m_assets.size()));
    for (const Asset &asset : std::as_const(m_assets))
        m_texts.push_back(assetfiltering::searchableText(asset));
}

bool AssetTextIndex::isBuiltOver(const QList<Asset> &libraryAssets) const {
    return m_assets.constData() == libraryAssets.constData() && m_assets.size() == libraryAssets.size();
}

std::vector<const QString *> AssetTextIndex::textsOf(const QList<Asset> &assets) const {
    std::vector<const QString *> texts(size_t(assets.size()), nullptr);
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one. Once an asset is not found the walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < m_assets.size() && m_assets.at(position).id != id)
            ++position;
        if (position == m_assets.size())
            break;
        texts[size_t(index)] = &m_texts[size_t(position)];
        ++position;
    }
    return texts;
}

} // namespace tarvel
