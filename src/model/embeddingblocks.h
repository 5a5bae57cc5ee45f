#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <mutex>

namespace tarvel {

// Holds many embeddings in a few large blocks instead of one allocation each. A library of 100,000
// assets loads about 300 MB of them, and fresh memory is slow to touch the first time (page faults
// were most of a library open's time): large blocks take that memory in few steps, in huge pages
// where the system grants them.
//
// Each embedding handed out is an ordinary QByteArray that views its slice of a block and shares the
// block's reference count (implicit sharing). The asset list, the embedding cache and the similarity
// search therefore read the same bytes; a block lives while any slice of it does; writing to one
// slice detaches that slice alone, as with any shared QByteArray. Slices start 16-byte aligned, so
// their floats can be read in place, and each is followed by a zero byte, as Qt's own arrays are.
//
// Thread-safe: a library loads its rows on several threads into one set of blocks, so that only one
// block is ever left part-filled. The lock covers only the choice of a slice; the bytes are copied
// outside it, each thread into its own slice.
class EmbeddingBlocks final {
public:
    // Room for about 5,000 embeddings of 768 floats per block.
    static constexpr qsizetype blockSize = 16 << 20;

    // A slice holding a copy of `bytes`. Embeddings larger than a sixteenth of a block get an array of
    // their own.
    QByteArray add(QByteArrayView bytes);

private:
    std::mutex m_mutex;
    QByteArray m_block; // the block being filled
    qsizetype m_used = 0;
    qsizetype m_end = 0; // where the block's room ends
};

} // namespace tarvel
