#include "model/embeddingblocks.h"

#include "platform/hugepages.h"

#include <cstdint>
#include <cstring>

namespace tarvel {

namespace {

constexpr qsizetype sliceAlignment = 16;

} // namespace

QByteArray EmbeddingBlocks::add(QByteArrayView bytes) {
    if (bytes.size() > blockSize / 16)
        return bytes.toByteArray();
    // data() on the block would detach it once slices share it; the data pointer reads it in place.
    const auto startOf = [this](qsizetype offset) {
        const auto address = reinterpret_cast<std::uintptr_t>(m_block.data_ptr().data() + offset);
        return offset + qsizetype((sliceAlignment - address % sliceAlignment) % sliceAlignment);
    };
    qsizetype start = m_block.isNull() ? 0 : startOf(m_used);
    if (m_block.isNull() || start + bytes.size() + 1 > m_block.size()) {
        m_block = QByteArray(blockSize, Qt::Uninitialized);
        adviseHugePages(m_block.data_ptr().data(), m_block.size());
        start = startOf(0);
    }
    char *slice = m_block.data_ptr().data() + start;
    std::memcpy(slice, bytes.data(), size_t(bytes.size()));
    slice[bytes.size()] = '\0';
    m_used = start + bytes.size() + 1;

    // A copy of the block's data pointer takes a reference to the block; narrowed to the slice, it
    // becomes the slice's own array.
    QByteArray::DataPointer view = m_block.data_ptr();
    view.ptr = slice;
    view.size = bytes.size();
    return QByteArray(std::move(view));
}

} // namespace tarvel
