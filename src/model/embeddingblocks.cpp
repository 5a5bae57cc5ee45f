#include "model/embeddingblocks.h"

#include "platform/hugepages.h"

#include <cstdint>
#include <cstring>

namespace tarvel {

namespace {

constexpr qsizetype sliceAlignment = 16;
constexpr qsizetype hugePageSize = 2 << 20;

} // namespace

QByteArray EmbeddingBlocks::add(QByteArrayView bytes) {
    if (bytes.size() > blockSize / 16)
        return bytes.toByteArray();
    // A copy of the block's data pointer takes a reference to the block; narrowed to the slice, it
    // becomes the slice's own array.
    QByteArray::DataPointer view;
    {
        const std::lock_guard lock(m_mutex);
        // data() on the block would detach it once slices share it; the data pointer reads it in place.
        const auto startOf = [this](qsizetype offset) {
            const auto address = reinterpret_cast<std::uintptr_t>(m_block.data_ptr().data() + offset);
            return offset + qsizetype((sliceAlignment - address % sliceAlignment) % sliceAlignment);
        };
        qsizetype start = m_block.isNull() ? 0 : startOf(m_used);
        if (m_block.isNull() || start + bytes.size() + 1 > m_end) {
            // A huge page more than the block, so that the block can start on a huge page boundary:
            // the pages before it are never touched and cost no memory.
            m_block = QByteArray(blockSize + hugePageSize, Qt::Uninitialized);
            const auto address = reinterpret_cast<std::uintptr_t>(m_block.data_ptr().data());
            const auto first = qsizetype((hugePageSize - address % hugePageSize) % hugePageSize);
            adviseHugePages(m_block.data_ptr().data() + first, blockSize);
            m_end = first + blockSize;
            start = startOf(first);
        }
        m_used = start + bytes.size() + 1;
        view = m_block.data_ptr();
        view.ptr = view.data() + start;
        view.size = bytes.size();
    }
    // An empty view may have no data at all, and a copy from a null pointer is undefined even of nothing.
    if (!bytes.isEmpty())
        std::memcpy(view.data(), bytes.data(), size_t(bytes.size()));
    view.data()[bytes.size()] = '\0';
    return QByteArray(std::move(view));
}

} // namespace tarvel
