#include "storage/arrayblocks.h"

#include "platform/hugepages.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tarvel {

namespace {

// A header needs its own alignment only; the elements after it are aligned by the data offset.
constexpr qsizetype headerAlignment = alignof(QArrayData);
constexpr std::uintptr_t hugePageSize = 2 << 20;

constexpr qsizetype alignUp(qsizetype value, qsizetype alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// Anonymous memory of `size` bytes starting on a huge page boundary, advised to use huge pages when
// `hugePages`; null when the system has none to give.
char *mapHugePageAligned(qsizetype size, bool hugePages) {
    const auto mapped = size_t(size) + hugePageSize;
    void *region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t start = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    if (start > begin)
        munmap(region, start - begin);
    if (const std::uintptr_t end = begin + mapped; end > start + size_t(size))
        munmap(reinterpret_cast<void *>(start + size_t(size)), end - (start + size_t(size)));
    if (hugePages)
        adviseHugePages(reinterpret_cast<void *>(start), size);
    return reinterpret_cast<char *>(start);
}

} // namespace

struct ArrayBlockStore::Block {
    char *start = nullptr;
    qsizetype elementSize = 0;
    qsizetype dataOffset = 0;
    qsizetype trailingElements = 0;
    qsizetype used = 0;
    std::atomic<bool> filling = true; // its store may still add arrays: `used` is not final

    qsizetype arrayBytes(qsizetype count) const {
        return alignUp(dataOffset + (count + trailingElements) * elementSize, headerAlignment);
    }

    bool referencedElsewhere() const {
        for (qsizetype offset = 0; offset < used;) {
            const auto *header = reinterpret_cast<const QArrayData *>(start + offset);
            if (header->ref_.loadAcquire() != 1)
                return true;
            offset += arrayBytes(header->alloc);
        }
        return false;
    }
};

namespace {

// Owns every block's bookkeeping. Never destroyed: a load on another thread may still take arrays while
// the process exits, after static objects are gone.
struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<ArrayBlockStore::Block>> blocks;
};

Registry &registry() {
    static Registry *const instance = new Registry;
    return *instance;
}

} // namespace

ArrayBlockStore::ArrayBlockStore(qsizetype elementSize, qsizetype dataOffset, bool endsInZero,
                                 FirstBlock firstBlock)
    : m_elementSize(elementSize)
    , m_dataOffset(dataOffset)
    , m_trailingElements(endsInZero ? 1 : 0)
    , m_firstBlock(firstBlock) {
}

ArrayBlockStore::~ArrayBlockStore() {
    finishBlock();
}

void ArrayBlockStore::finishBlock() {
    if (!m_block)
        return;
    // A huge page is resident in whole from its first byte, so a block left part-filled would keep up to
    // 2 MiB it never uses, one per loading thread, for as long as its arrays live. Its unused pages are
    // given back: nothing reads past `used`, and a page read again would come back zeroed.
    const qsizetype pageSize = qsizetype(sysconf(_SC_PAGESIZE));
    if (const qsizetype usedPages = alignUp(m_block->used, pageSize); usedPages < blockSize)
        madvise(m_block->start + usedPages, size_t(blockSize - usedPages), MADV_DONTNEED);
    m_block->filling.store(false, std::memory_order_release);
    m_block = nullptr;
}

QArrayData *ArrayBlockStore::take(qsizetype count) {
    const qsizetype bytes =
        alignUp(m_dataOffset + (count + m_trailingElements) * m_elementSize, headerAlignment);
    if (bytes > blockSize / 16)
        return nullptr;
    if (!m_block || m_block->used + bytes > blockSize) {
        finishBlock();
        char *start =
            mapHugePageAligned(blockSize, m_startedBlocks > 0 || m_firstBlock == FirstBlock::hugePages);
        if (!start)
            return nullptr;
        ++m_startedBlocks;
        auto block = std::make_unique<Block>(start, m_elementSize, m_dataOffset, m_trailingElements);
        m_block = block.get();
        const std::lock_guard lock(registry().mutex);
        registry().blocks.push_back(std::move(block));
    }
    // The mapping is zeroed already: the elements and the zero after them need no writing.
    auto *header = new (m_block->start + m_block->used) QArrayData;
    header->ref_.storeRelaxed(2);
    header->flags = {};
    header->alloc = count;
    m_block->used += bytes;
    return header;
}

qsizetype ArrayBlockStore::releaseUnreferenced() {
    Registry &blocks = registry();
    const std::lock_guard lock(blocks.mutex);
    std::erase_if(blocks.blocks, [](const std::unique_ptr<Block> &block) {
        if (block->filling.load(std::memory_order_acquire) || block->referencedElsewhere())
            return false;
        munmap(block->start, size_t(blockSize));
        return true;
    });
    return qsizetype(blocks.blocks.size());
}

namespace {

// Whether every byte of `text` is ASCII, looked at eight bytes at a time: a library open asks it of a
// million texts.
bool isAscii(QByteArrayView text) {
    constexpr std::uint64_t highBits = 0x8080808080808080;
    const char *byte = text.data();
    const char *const end = byte + text.size();
    std::uint64_t seen = 0;
    for (; end - byte >= 8; byte += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, byte, sizeof eight);
        seen |= eight;
    }
    for (; byte != end; ++byte)
        seen |= uchar(*byte);
    return (seen & highBits) == 0;
}

} // namespace

QString textInBlocks(ArrayBlocks<char16_t> &blocks, QByteArrayView utf8) {
    if (!isAscii(utf8)) {
        const QString decoded = QString::fromUtf8(utf8.data(), utf8.size());
        QArrayDataPointer<char16_t> array = blocks.take(decoded.size());
        if (!array.data())
            return decoded;
        std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), array.data());
        return QString(std::move(array));
    }
    QArrayDataPointer<char16_t> array = blocks.take(utf8.size());
    if (!array.data())
        return QString::fromUtf8(utf8.data(), utf8.size());
    std::transform(utf8.begin(), utf8.end(), array.data(), [](char c) { return char16_t(uchar(c)); });
    return QString(std::move(array));
}

} // namespace tarvel
