#pragma once

#include <QArrayDataPointer>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <type_traits>

namespace tarvel {

// Carves many small Qt arrays (the texts and id lists of a library load) out of a few large blocks
// instead of an allocation each. Loading 100,000 assets made a million small allocations, and fresh
// memory handed out a page at a time was most of the open's processor time; a block takes its memory
// in huge pages where the system grants them, already zeroed, so nothing is written twice.
//
// Each array handed out is an ordinary QString or QList whose Qt array header sits right before its
// elements, so Qt treats it as an array of exactly its size: copies share it, and a write or an
// append copies it out first, as with any shared array. The block holds one reference to every
// header, so Qt never frees or reallocates a header (it is no allocation of its own). A block is
// unmapped by `releaseUnreferenced` once its arrays are referenced by nothing else.
//
// A store serves one thread at a time; `releaseUnreferenced` may run on any thread.
class ArrayBlockStore final {
public:
    static constexpr qsizetype blockSize = 4 << 20;

    // The pages of a store's first block. A huge page is resident in whole from its first byte, so a
    // store that may never fill its first block (a load's link lists, say) takes small pages for it; one
    // that fills many (the texts of a load's reader) takes huge pages from the start: a thousand small
    // faults per store were a tenth of the faults of a 100,000-asset open.
    enum class FirstBlock { smallPages, hugePages };

    // For arrays whose elements have `elementSize` bytes and start `dataOffset` bytes after the header;
    // each followed by one more zero element when `endsInZero` (texts).
    ArrayBlockStore(qsizetype elementSize, qsizetype dataOffset, bool endsInZero, FirstBlock firstBlock);
    ~ArrayBlockStore(); // its blocks stay while arrays of theirs are referenced
    ArrayBlockStore(const ArrayBlockStore &) = delete;
    ArrayBlockStore &operator=(const ArrayBlockStore &) = delete;

    // A header for `count` zeroed elements (and the zero element after them for texts), its reference
    // count at two (the caller's and the block's); null when `count` is more than a block should hold.
    QArrayData *take(qsizetype count);

    // Unmaps every finished block whose arrays are referenced by the block alone; returns how many
    // blocks are left. Run before a large load, so that the arrays of an earlier one are given back.
    static qsizetype releaseUnreferenced();

    struct Block; // a mapped block and how far it is filled

private:
    void finishBlock();

    const qsizetype m_elementSize;
    const qsizetype m_dataOffset;
    const qsizetype m_trailingElements;
    const FirstBlock m_firstBlock;
    Block *m_block = nullptr;
    qsizetype m_startedBlocks = 0; // blocks this store has started
};

// Arrays of `T` in blocks, see ArrayBlockStore.
template <typename T> class ArrayBlocks final {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a block is unmapped without running destructors");
    using Data = QTypedArrayData<T>;
    static constexpr qsizetype alignment = alignof(typename Data::AlignmentDummy);

public:
    // Texts end in a zero character, as Qt's own do (utf16() hands them to C functions); a list of
    // ids needs none, and 200,000 of them would spend 16 bytes each on it.
    explicit ArrayBlocks(ArrayBlockStore::FirstBlock firstBlock = ArrayBlockStore::FirstBlock::smallPages)
        : m_store(qsizetype(sizeof(T)), (qsizetype(sizeof(QArrayData)) + alignment - 1) & ~(alignment - 1),
                  std::is_same_v<T, char16_t>, firstBlock) {}

    // An array of `count` zeroed elements for the caller to fill; null when empty or too long.
    QArrayDataPointer<T> take(qsizetype count) {
        QArrayData *header = count > 0 ? m_store.take(count) : nullptr;
        if (!header)
            return {};
        return QArrayDataPointer<T>(static_cast<Data *>(header), Data::dataStart(header, alignment), count);
    }

    // A list holding a copy of [first, end); allocated as usual when empty or too long.
    QList<T> list(const T *first, const T *end) {
        QArrayDataPointer<T> array = take(end - first);
        if (!array.data())
            return QList<T>(first, end);
        std::copy(first, end, array.data());
        return QList<T>(std::move(array));
    }

private:
    ArrayBlockStore m_store;
};

// The text of `utf8` as SqliteStatement::text reads it, its characters in `blocks`.
QString textInBlocks(ArrayBlocks<char16_t> &blocks, QByteArrayView utf8);

} // namespace tarvel
