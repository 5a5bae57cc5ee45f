#pragma once

#include "platform/uuid.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace tarvel {

using EmbeddingVector = QList<float>;

// An asset and how close it came to a query.
struct ScoredAsset {
    Uuid assetID;
    float score = 0;
    bool operator==(const ScoredAsset &) const = default;
};

// The embedding vectors of the open library's assets, in memory, and the linear similarity scan over them.
// A loaded vector stays in the bytes it was handed (shared, not copied: the library's assets hold the same
// bytes). Iteration order, and so the order of equal scores, is the order in which assets first entered
// the cache; replacing a vector keeps its asset's place.
//
// The score of two vectors is their dot product summed in 32-bit floats in 32 lanes, each taking every 32nd
// element, combined in a fixed order (what vector registers add fast), so it is exactly reproducible;
// vectors of different lengths, or an empty first vector, score 0. A scan spreads the vectors over threads, each vector
// still summed the same way. Not thread-safe: one owner uses it.
class EmbeddingCache final {
public:
    // Replaces the whole cache with the stored vectors (little-endian 32-bit floats) of `dimension` values;
    // entries of another byte length are left out, and their assets returned. A later entry for the same
    // asset replaces an earlier one.
    QList<Uuid> load(const QList<std::pair<Uuid, QByteArray>> &stored, int dimension);
    // Sets or replaces one asset's vector, whatever its length.
    void store(const Uuid &assetID, const EmbeddingVector &vector);
    // Drops the asset's vector; the others keep their order.
    void remove(const Uuid &assetID);
    void clear();
    int count() const { return int(m_index.size()); }
    bool contains(const Uuid &assetID) const { return m_index.contains(assetID); }
    EmbeddingVector vector(const Uuid &assetID) const;

    // The assets whose score against `query` is at least `threshold`, best first, equal scores in cache
    // order, at most `limit` of them. `exclude` is left out (the asset asked about in a similar search).
    QList<ScoredAsset> search(const EmbeddingVector &query, int limit, float threshold,
                              const Uuid *exclude = nullptr) const;

    static float score(const float *a, qsizetype aLength, const float *b, qsizetype bLength);
    // The vector divided by its Euclidean length (summed in 32-bit floats in element order); unchanged when
    // empty or when that length is 0 or not a number.
    static EmbeddingVector l2Normalize(const EmbeddingVector &vector);
    // The floats of stored bytes, or none unless the bytes hold exactly `expectedCount` of them.
    static std::optional<EmbeddingVector> floatsFromData(const QByteArray &bytes, int expectedCount);

private:
    // The floats are read from the bytes when scored rather than kept as a pointer and a count beside
    // them: a row per asset of a large library, those 16 bytes each add up to megabytes.
    struct Row {
        Uuid assetID;
        QByteArray bytes; // holds the floats
        const float *values() const { return reinterpret_cast<const float *>(bytes.constData()); }
        qsizetype length() const { return bytes.size() / qsizetype(sizeof(float)); }
    };

    void set(const Uuid &assetID, QByteArray bytes);

    std::vector<Row> m_rows;
    QHash<Uuid, qsizetype> m_index; // asset → its row
};

} // namespace tarvel
