/*
 * Checks that embeddings copied into large shared blocks still behave as ordinary QByteArrays. The
 * tests add byte patterns to an EmbeddingBlocks, compare the slices with freshly made patterns,
 * and use the allocation header behind each slice to tell which block it lies in. They cover
 * writes to a slice, slices that outlive the blocks object, full blocks and several threads adding
 * at once. The last test checks which assets embeddingCacheEntries lists and that it shares their
 * bytes.
 */
#include "model/embeddingblocks.h"
#include "model/embeddingcacheentries.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace tarvel;

namespace {

// Bytes step by 7 and wrap at 256, so seed 1 gives 1, 8, 15. Two different seeds differ at each
// position, which makes a slice holding a neighbour's bytes visible.
QByteArray pattern(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Compares allocation headers. Unlike data(), data_ptr() does not detach, so asking does not end
// the sharing it asks about.
bool sameBlock(QByteArray &a, QByteArray &b) {
    return a.data_ptr().d_ptr() == b.data_ptr().d_ptr();
}

TEST(EmbeddingBlocks, slices_hold_the_bytes_aligned_and_zero_terminated_in_one_shared_block) {
    EmbeddingBlocks blocks;
    QByteArray first = blocks.add(pattern(3072, 1));
    QByteArray odd = blocks.add(pattern(3071, 2));
    QByteArray empty = blocks.add(QByteArray());
    QByteArray last = blocks.add(pattern(3072, 3));

    EXPECT_EQ(first, pattern(3072, 1));
    EXPECT_EQ(odd, pattern(3071, 2));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(last, pattern(3072, 3));
    for (const QByteArray *slice : {&first, &odd, &empty, &last}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slice->constData()) % 16, 0u);
        // Reads one byte past the size, which QByteArray users expect to be a zero.
        EXPECT_EQ(slice->constData()[slice->size()], '\0');
    }
    EXPECT_TRUE(sameBlock(first, last));
    // An equal array made the usual way compares and hashes the same.
    EXPECT_EQ(qHash(first), qHash(pattern(3072, 1)));
}

TEST(EmbeddingBlocks, writing_to_a_slice_changes_that_slice_alone) {
    EmbeddingBlocks blocks;
    QByteArray first = blocks.add(pattern(64, 1));
    QByteArray second = blocks.add(pattern(64, 2));
    QByteArray copyOfFirst = first;

    // The block has other holders here, so this write must move `first` to storage of its own
    // before changing it.
    first[0] = 'x';
    first.append("more");

    EXPECT_EQ(first, QByteArray("x") + pattern(64, 1).mid(1) + "more");
    EXPECT_EQ(copyOfFirst, pattern(64, 1));
    EXPECT_EQ(second, pattern(64, 2));
}

TEST(EmbeddingBlocks, slices_outlive_the_blocks_and_each_other) {
    QByteArray kept;
    {
        EmbeddingBlocks blocks;
        QByteArray dropped = blocks.add(pattern(100, 4));
        // When the scope ends, `dropped` and `blocks` go and `kept` alone keeps the memory alive.
        kept = blocks.add(pattern(100, 5));
    }
    EXPECT_EQ(kept, pattern(100, 5));
    // The last holder of a block may grow its slice in place.
    kept.append(pattern(5000, 6));
    EXPECT_EQ(kept, pattern(100, 5) + pattern(5000, 6));
}

TEST(EmbeddingBlocks, fills_new_blocks_as_they_run_full_and_gives_large_arrays_their_own) {
    EmbeddingBlocks blocks;
    // A slice of 3072 bytes plus its final zero takes 3073, which rounds up to 3088 at an
    // alignment of 16.
    const qsizetype perBlock = EmbeddingBlocks::blockSize / 3088;
    QList<QByteArray> slices;
    for (qsizetype i = 0; i < perBlock + 10; ++i)
        slices.append(blocks.add(pattern(3072, char(i))));
    for (qsizetype i = 0; i < slices.size(); ++i)
        ASSERT_EQ(slices[i], pattern(3072, char(i))) << i;
    EXPECT_TRUE(sameBlock(slices.first(), slices[perBlock - 1]));
    EXPECT_FALSE(sameBlock(slices.first(), slices.last()));

    QByteArray large = blocks.add(pattern(EmbeddingBlocks::blockSize / 8, 7));
    EXPECT_EQ(large, pattern(EmbeddingBlocks::blockSize / 8, 7));
    EXPECT_FALSE(sameBlock(large, slices.last()));
}

TEST(EmbeddingBlocks, threads_adding_at_once_each_get_their_own_bytes_and_share_the_blocks) {
    EmbeddingBlocks blocks;
    constexpr int threadCount = 4;
    constexpr qsizetype perThread = 3000; // together more than one block
    std::vector<QList<QByteArray>> slices(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // `t` is captured by value because the loop goes on changing it. Each thread appends to
        // its own list, sized beforehand, so `blocks` is the one object they all write to.
        threads.emplace_back([&, t] {
            for (qsizetype i = 0; i < perThread; ++i)
                slices[size_t(t)].append(blocks.add(pattern(3072, char(t * 31 + i))));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The slices are still held while headers are gathered, so no address can be reused and
    // counted as one block.
    QSet<const void *> blocksUsed;
    for (int t = 0; t < threadCount; ++t) {
        for (qsizetype i = 0; i < perThread; ++i) {
            QByteArray &slice = slices[size_t(t)][i];
            ASSERT_EQ(slice, pattern(3072, char(t * 31 + i))) << t << ", " << i;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slice.constData()) % 16, 0u);
            blocksUsed.insert(slice.data_ptr().d_ptr());
        }
    }
    // Filled one after another, as from one thread: only the last block is part-filled.
    const qsizetype perBlock = EmbeddingBlocks::blockSize / 3088;
    // Division rounded up: if perBlock were 5000, the 12000 slices would need (12000 + 4999) /
    // 5000 = 3 blocks.
    EXPECT_EQ(blocksUsed.size(), (threadCount * perThread + perBlock - 1) / perBlock);
}

TEST(EmbeddingCacheEntries, lists_the_embeddings_of_assets_outside_the_trash_sharing_their_bytes) {
    Asset kept;
    kept.id = Uuid::create();
    kept.embedding = pattern(3072, 1);
    // Copies the embedding too, so the trash flag is what keeps this asset out.
    Asset trashed = kept;
    trashed.id = Uuid::create();
    trashed.isInTrash = true;
    Asset without;
    without.id = Uuid::create();
    Asset empty;
    empty.id = Uuid::create();
    // An embedding that is present but empty is listed, while `without` has none and is left out.
    empty.embedding = QByteArray();

    const QList<std::pair<Uuid, QByteArray>> entries = embeddingCacheEntries({kept, trashed, without, empty});

    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, kept.id);
    // Equal addresses show that the entry shares the asset's bytes instead of copying them.
    EXPECT_EQ(entries[0].second.constData(), kept.embedding->constData());
    EXPECT_EQ(entries[1].first, empty.id);
    EXPECT_TRUE(entries[1].second.isEmpty());
}

} // namespace
