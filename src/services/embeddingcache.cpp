/*
 * Keeps vectors as raw float bytes in a dense array of rows, with a hash from asset to row number
 * beside it. Loading and storing both end in set, which replaces a row in place or appends one;
 * removal closes the gap and renumbers. A search cuts the rows into pieces, scores them in
 * parallel, then merges and sorts the hits. Array and hash must change together, since each hash
 * value has to be the current position of its asset's row.
 */
#include "services/embeddingcache.h"

#include "platform/parallelblocks.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvel {

namespace {

// A score is summed in lanes side by side, which the processor adds in its vector registers (four floats
// wide on every x86-64): the scan then runs at the speed the vectors can be read. Eight registers of lanes
// keep enough additions in flight to hide their latency.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
constexpr int registers = 8;
constexpr qsizetype lanesWidth = qsizetype(sizeof(Lanes) / sizeof(float));
// 8 registers of 4 floats make 32 floats per step.
constexpr qsizetype lanesPerStep = registers * lanesWidth;
// Rows per piece of a parallel scan: large enough that scheduling costs little, small enough to balance.
constexpr qsizetype rowsPerPiece = 2048;

Lanes lanesAt(const float *values) {
    Lanes lanes;
    std::memcpy(&lanes, values, sizeof(Lanes)); // the floats need not be aligned for the vector type
    return lanes;
}

bool isUsableInPlace(const QByteArray &bytes) {
    // Row::values reads the bytes through a float pointer, so they must be both little-endian like
    // the machine and aligned for float.
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
           reinterpret_cast<quintptr>(bytes.constData()) % alignof(float) == 0;
}

// The floats of stored bytes as this machine reads them, sharing the bytes when they can be read in place.
QByteArray nativeFloats(const QByteArray &stored) {
    if (isUsableInPlace(stored))
        return stored;
    // The new buffer is filled float by float through memcpy, so neither source nor target needs
    // alignment. The caller, load, has already matched the byte count to whole floats, so no byte
    // is left unset.
    QByteArray copy(stored.size(), Qt::Uninitialized);
    const qsizetype count = stored.size() / qsizetype(sizeof(float));
    for (qsizetype i = 0; i < count; ++i) {
        const float value = qFromLittleEndian<float>(stored.constData() + i * sizeof(float));
        std::memcpy(copy.data() + i * sizeof(float), &value, sizeof(float));
    }
    return copy;
}

QByteArray bytesOf(const EmbeddingVector &vector) {
    return QByteArray(reinterpret_cast<const char *>(vector.constData()),
                      vector.size() * qsizetype(sizeof(float)));
}

} // namespace

float EmbeddingCache::score(const float *a, qsizetype aLength, const float *b, qsizetype bLength) {
    // Since store accepts a vector of any length, a search can meet rows that don't fit the query.
    // They score 0 without being read, and so pass only a threshold of 0 or less.
    if (aLength != bLength || aLength == 0)
        return 0;
    Lanes sums[registers] = {};
    qsizetype i = 0;
    // 768 floats take exactly 24 steps; with 770, the last two are added one at a time in the loop
    // further down.
    for (; i + lanesPerStep <= aLength; i += lanesPerStep) {
        for (int r = 0; r < registers; ++r)
            sums[r] += lanesAt(a + i + r * lanesWidth) * lanesAt(b + i + r * lanesWidth);
    }
    // Float addition depends on its order, so changing this grouping, or the one in the next
    // statement, can change the last bits of a score.
    const Lanes lanes =
        ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    float sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
    for (; i < aLength; ++i)
        sum += a[i] * b[i];
    return sum;
}

EmbeddingVector EmbeddingCache::l2Normalize(const EmbeddingVector &vector) {
    if (vector.isEmpty())
        return vector;
    float sumOfSquares = 0;
    for (const float value : vector)
        sumOfSquares += value * value;
    const float norm = std::sqrt(sumOfSquares);
    // Written as a negation so that a norm that is not a number is caught too, as "norm <= 0"
    // would let it through to the division.
    if (!(norm > 0))
        return vector;
    EmbeddingVector normalized(vector.size());
    for (qsizetype i = 0; i < vector.size(); ++i)
        normalized[i] = vector[i] / norm;
    return normalized;
}

std::optional<EmbeddingVector> EmbeddingCache::floatsFromData(const QByteArray &bytes, int expectedCount) {
    if (expectedCount < 0 || bytes.size() != qsizetype(expectedCount) * qsizetype(sizeof(float)))
        return std::nullopt;
    EmbeddingVector vector(expectedCount);
    for (int i = 0; i < expectedCount; ++i)
        vector[i] = qFromLittleEndian<float>(bytes.constData() + i * sizeof(float));
    return vector;
}

QList<Uuid> EmbeddingCache::load(const QList<std::pair<Uuid, QByteArray>> &stored, int dimension) {
    clear();
    // With 768 values, an entry must hold exactly 3072 bytes. A negative dimension counts as 0
    // here and is turned away in the loop, so every entry is then left out.
    const qsizetype expectedBytes = qsizetype(std::max(dimension, 0)) * qsizetype(sizeof(float));
    m_rows.reserve(stored.size());
    m_index.reserve(stored.size());
    QList<Uuid> leftOut;
    for (const auto &[assetID, bytes] : stored) {
        if (dimension >= 0 && bytes.size() == expectedBytes)
            set(assetID, nativeFloats(bytes));
        else
            leftOut.append(assetID);
    }
    return leftOut;
}

void EmbeddingCache::store(const Uuid &assetID, const EmbeddingVector &vector) {
    set(assetID, bytesOf(vector));
}

void EmbeddingCache::remove(const Uuid &assetID) {
    const auto found = m_index.constFind(assetID);
    if (found == m_index.cend())
        return;
    // Copied out first, because the iterator is gone once the hash entry is erased.
    const qsizetype removed = *found;
    m_rows.erase(m_rows.begin() + removed);
    m_index.erase(found);
    // Rows behind the gap have moved down by one: removing row 2 of 5 renumbers the old rows 3 and
    // 4 to 2 and 3. The cost grows with the number of rows that follow.
    for (qsizetype index = removed; index < qsizetype(m_rows.size()); ++index)
        m_index[m_rows[size_t(index)].assetID] = index;
}

void EmbeddingCache::clear() {
    m_rows.clear();
    m_index.clear();
}

EmbeddingVector EmbeddingCache::vector(const Uuid &assetID) const {
    const auto found = m_index.constFind(assetID);
    if (found == m_index.cend())
        return {};
    const Row &row = m_rows[*found];
    // Builds a list of its own, so the result stays valid when the cache changes later.
    return EmbeddingVector(row.values(), row.values() + row.length());
}

void EmbeddingCache::set(const Uuid &assetID, QByteArray bytes) {
    Row row{assetID, std::move(bytes)};
    const auto found = m_index.constFind(assetID);
    if (found != m_index.cend()) {
        m_rows[*found] = std::move(row);
        return;
    }
    // The size before the append is the new row's position, so this has to come before push_back.
    m_index.insert(assetID, qsizetype(m_rows.size()));
    m_rows.push_back(std::move(row));
}

QList<ScoredAsset> EmbeddingCache::search(const EmbeddingVector &query, int limit, float threshold,
                                          const Uuid *exclude) const {
    if (m_rows.empty() || limit <= 0)
        return {};
    struct Piece {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::vector<std::pair<qsizetype, float>> kept; // row, score
    };
    std::vector<Piece> pieces;
    // 5000 rows give the pieces 0 to 2048, 2048 to 4096 and 4096 to 5000, each end exclusive.
    for (qsizetype begin = 0; begin < qsizetype(m_rows.size()); begin += rowsPerPiece)
        pieces.push_back(
            Piece{begin, std::min<qsizetype>(begin + rowsPerPiece, qsizetype(m_rows.size())), {}});

    const float *queryValues = query.constData();
    const qsizetype queryLength = query.size();
    // Each call writes only to its own piece's list and just reads the rows, so no lock is needed
    // as long as the cache isn't changed during the scan.
    const auto scanPiece = [&](Piece &piece) {
        for (qsizetype index = piece.begin; index < piece.end; ++index) {
            const Row &row = m_rows[index];
            const float value = score(queryValues, queryLength, row.values(), row.length());
            // A score that is not a number fails this comparison and is never kept.
            if (value >= threshold && !(exclude && row.assetID == *exclude))
                piece.kept.emplace_back(index, value);
        }
    };
    runBlocksInParallel(qsizetype(pieces.size()), [&](qsizetype piece) { scanPiece(pieces[size_t(piece)]); });

    // Joining the pieces in row order, whatever order they finished in, restores cache order,
    // which the stable sort then relies on for equal scores.
    std::vector<std::pair<qsizetype, float>> kept;
    for (const Piece &piece : pieces)
        kept.insert(kept.end(), piece.kept.begin(), piece.kept.end());
    const auto better = [](const auto &a, const auto &b) {
        return a.second > b.second;
    };
    const qsizetype count = std::min<qsizetype>(limit, qsizetype(kept.size()));
    // Equal scores keep cache order: a stable sort, cut to the best `count`.
    std::stable_sort(kept.begin(), kept.end(), better);
    QList<ScoredAsset> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(ScoredAsset{m_rows[kept[i].first].assetID, kept[i].second});
    return result;
}

} // namespace tarvel
