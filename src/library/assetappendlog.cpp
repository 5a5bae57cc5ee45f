#include "library/assetappendlog.h"

namespace tarvel {

void AssetAppendLog::record(qsizetype size, bool onlyAppended) {
    ++m_revision;
    if (!onlyAppended || size < m_sizes.last()) {
        m_firstRevision = m_revision;
        m_sizes = {size};
        return;
    }
    if (m_sizes.size() == capacity) {
        m_sizes.removeFirst();
        ++m_firstRevision;
    }
    m_sizes.append(size);
}

std::optional<qsizetype> AssetAppendLog::sizeAt(quint64 revision) const {
    if (revision < m_firstRevision || revision > m_revision)
        return std::nullopt;
    return m_sizes.at(qsizetype(revision - m_firstRevision));
}

} // namespace tarvel
