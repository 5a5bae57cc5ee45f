/*
 * Keeps a long list of assets as a row of chunks of limited size, so that copies share their
 * chunks and an edit copies only the chunk it touches. Each chunk records the position at which it
 * ends, and a count of the full chunks at the front lets positions there be found by division.
 * Every edit first makes the row and the affected chunk its own, then changes the chunk, then
 * calls renumberFrom() to bring ends, size and count up to date. Until that last step, lookups by
 * position may be wrong.
 */
#include "model/assetlist.h"

#include "platform/threadhandoff.h"

#include <algorithm>
#include <iterator>

namespace tarvel {

namespace {

// Makes list its holder's alone before an edit in place. Qt's own detach reads the count of holders twice,
// unordered: a snapshot let go on another thread between the two reads has its elements moved out from
// under the reads that thread made (ThreadSanitizer saw it). A list still shared is replaced by a copy of
// its elements, which only reads them, and the old one is let go with the count's ordered decrement; a
// list held alone is ordered after the holders that let it go.
template <typename T> void holdAlone(QList<T> &list) {
    if (!list.isDetached())
        list = QList<T>(list.cbegin(), list.cend());
    else
        markSoleHolder(list);
}

} // namespace

// A position outside the list, such as the one past the end, gives null pointers. Otherwise they
// point into the chunk's memory, so an edit of the list can leave them dangling.
void AssetList::const_iterator::seek(qsizetype position) {
    m_position = position;
    if (position < 0 || position >= m_list->m_size) {
        m_at = m_chunkBegin = m_chunkEnd = nullptr;
        return;
    }
    const Place place = m_list->placeOf(position);
    const QList<Asset> &assets = m_list->m_chunks.at(place.chunk).assets;
    m_chunkBegin = assets.constData();
    m_at = m_chunkBegin + place.offset;
    m_chunkEnd = m_chunkBegin + assets.size();
}

AssetList::AssetList(const QList<Asset> &assets) {
    if (assets.size() <= chunkCapacity) {
        // A short list becomes the single chunk by sharing its memory. No chunk is made for an
        // empty one, as chunks are never left empty.
        if (!assets.isEmpty())
            m_chunks.append({assets, assets.size()});
        m_size = assets.size();
        m_fullChunks = m_size == chunkCapacity ? 1 : 0;
        return;
    }
    // The 0 is a placeholder end that renumberFrom() replaces. Were the capacity 4, ten assets
    // would make chunks of 4, 4 and 2 with the ends 4, 8 and 10.
    for (qsizetype first = 0; first < assets.size(); first += chunkCapacity)
        m_chunks.append({assets.mid(first, chunkCapacity), 0});
    renumberFrom(0);
}

AssetList::AssetList(QList<Asset> &&assets) {
    // Shared with another list, the assets are copied as from a list not handed over.
    if (assets.size() <= chunkCapacity || !assets.isDetached()) {
        *this = AssetList(std::as_const(assets));
        return;
    }
    // Rounded up, so that a last, partly filled chunk is counted: (10 + 3) / 4 = 3 for ten assets
    // at a capacity of 4.
    m_chunks.reserve((assets.size() + chunkCapacity - 1) / chunkCapacity);
    for (qsizetype first = 0; first < assets.size(); first += chunkCapacity) {
        const qsizetype count = std::min(chunkCapacity, assets.size() - first);
        QList<Asset> chunk;
        chunk.reserve(count);
        std::move(assets.begin() + first, assets.begin() + first + count, std::back_inserter(chunk));
        m_chunks.append({std::move(chunk), 0});
    }
    // The elements were moved from, so the caller is left with an empty list and not with hollow
    // assets.
    assets.clear();
    renumberFrom(0);
}

// Chunks may be shorter than the capacity, and empty ones are dropped by renumberFrom(). Longer
// ones are not allowed, which only a debug build checks.
AssetList AssetList::ofChunks(QList<QList<Asset>> chunks) {
    AssetList list;
    list.m_chunks.reserve(chunks.size());
    for (QList<Asset> &chunk : chunks) {
        Q_ASSERT(chunk.size() <= chunkCapacity);
        list.m_chunks.append({std::move(chunk), 0});
    }
    list.renumberFrom(0);
    return list;
}

// Behind the full chunks the first chunk ending after the position is searched. With a capacity of
// 4 and chunks of 4, 3 and 4 (ends 4, 7, 11), position 2 is found by division, while position 7
// falls to the third chunk at offset 0.
AssetList::Place AssetList::placeOf(qsizetype position) const {
    Q_ASSERT(position >= 0 && position < m_size);
    if (position < m_fullChunks * chunkCapacity)
        return {position / chunkCapacity, position % chunkCapacity};
    const auto found = std::upper_bound(m_chunks.cbegin() + m_fullChunks, m_chunks.cend(), position,
                                        [](qsizetype wanted, const Chunk &chunk) { return wanted < chunk.end; });
    const qsizetype chunk = found - m_chunks.cbegin();
    return {chunk, position - startOf(chunk)};
}

const Asset &AssetList::at(qsizetype position) const {
    const Place place = placeOf(position);
    return m_chunks.at(place.chunk).assets.at(place.offset);
}

Asset AssetList::value(qsizetype position) const {
    if (position < 0 || position >= m_size)
        return Asset();
    return at(position);
}

AssetList AssetList::mid(qsizetype position, qsizetype length) const {
    // The length counts from the clamped position, so mid(-2, 5) gives the first five assets. A
    // negative length reaches to the end.
    position = std::clamp<qsizetype>(position, 0, m_size);
    const qsizetype end = length < 0 ? m_size : std::min(m_size, position + length);
    AssetList part;
    if (position >= end)
        return part;
    const Place first = placeOf(position);
    for (qsizetype index = first.chunk; index < m_chunks.size() && startOf(index) < end; ++index) {
        const Chunk &chunk = m_chunks.at(index);
        const qsizetype start = startOf(index);
        // Turns list positions into offsets in this chunk: for positions 5 up to 9, a chunk
        // covering 4 up to 7 gives the offsets 1 up to 3.
        const qsizetype from = std::max(position, start) - start;
        const qsizetype to = std::min(end, chunk.end) - start;
        // A whole chunk is shared; a part of one is copied.
        part.m_chunks.append({from == 0 && to == chunk.assets.size() ? chunk.assets
                                                                      : chunk.assets.mid(from, to - from),
                              0});
    }
    part.renumberFrom(0);
    return part;
}

// A single chunk is returned shared, at no cost; several are copied into one new list.
QList<Asset> AssetList::toList() const {
    if (m_chunks.size() == 1)
        return m_chunks.first().assets;
    QList<Asset> list;
    list.reserve(m_size);
    for (const Chunk &chunk : m_chunks)
        list.append(chunk.assets);
    return list;
}

// Get the reference anew after copying the list: the copy shares the chunk, and a write through
// the old reference would show in both.
Asset &AssetList::operator[](qsizetype position) {
    const Place place = placeOf(position);
    return writableChunk(place.chunk)[place.offset];
}

QList<Asset> &AssetList::writableChunk(qsizetype chunk) {
    // The row goes first. Copying it adds a holder to each chunk's assets, which the second call
    // must see, and a non-const access to a shared row would set off Qt's own detach.
    holdAlone(m_chunks);
    holdAlone(m_chunks[chunk].assets);
    return m_chunks[chunk].assets;
}

QList<Asset> &AssetList::chunkToAppendTo() {
    holdAlone(m_chunks);
    // May leave an empty chunk at the end for a moment; the caller must append to it before
    // renumbering.
    if (m_chunks.isEmpty() || m_chunks.last().assets.size() >= chunkCapacity)
        m_chunks.append(Chunk());
    return writableChunk(m_chunks.size() - 1);
}

void AssetList::append(const Asset &asset) {
    chunkToAppendTo().append(asset);
    renumberFrom(m_chunks.size() - 1);
}

void AssetList::append(Asset &&asset) {
    chunkToAppendTo().append(std::move(asset));
    renumberFrom(m_chunks.size() - 1);
}

void AssetList::append(const AssetList &assets) {
    for (const Asset &asset : assets)
        append(asset);
}

void AssetList::insert(qsizetype position, const Asset &asset) {
    if (position >= m_size) {
        append(asset);
        return;
    }
    const Place place = placeOf(position);
    QList<Asset> &assets = writableChunk(place.chunk);
    assets.insert(place.offset, asset);
    // A chunk grown past its capacity is split in two.
    if (assets.size() > chunkCapacity) {
        // At a capacity of 4, a chunk grown to five is cut into 2 and 3, leaving both room for
        // more inserts. The new chunk goes into the row last, since that can move the chunks and
        // end the life of the `assets` reference.
        QList<Asset> second = assets.sliced(chunkCapacity / 2);
        assets.resize(chunkCapacity / 2);
        m_chunks.insert(place.chunk + 1, {std::move(second), 0});
    }
    renumberFrom(place.chunk);
}

// The position must exist. A chunk that becomes empty is dropped while renumbering, but short
// neighbours are not merged.
void AssetList::removeAt(qsizetype position) {
    const Place place = placeOf(position);
    writableChunk(place.chunk).removeAt(place.offset);
    renumberFrom(place.chunk);
}

// Relies on the ends before `chunk` being right and recounts from there on.
void AssetList::renumberFrom(qsizetype chunk) {
    holdAlone(m_chunks);
    const auto isEmpty = [](const Chunk &candidate) { return candidate.assets.isEmpty(); };
    if (std::any_of(m_chunks.cbegin() + chunk, m_chunks.cend(), isEmpty))
        m_chunks.removeIf(isEmpty);
    // Dropping an emptied last chunk can leave `chunk` past the end of the row.
    chunk = std::min(chunk, m_chunks.size());
    qsizetype end = startOf(chunk);
    for (qsizetype index = chunk; index < m_chunks.size(); ++index) {
        end += m_chunks.at(index).assets.size();
        if (m_chunks.at(index).end != end)
            m_chunks[index].end = end;
    }
    m_size = end;
    // Full chunks before the change still count; the loop then extends the run up to the first
    // chunk that is not full.
    m_fullChunks = std::min(m_fullChunks, chunk);
    while (m_fullChunks < m_chunks.size() && m_chunks.at(m_fullChunks).assets.size() == chunkCapacity)
        ++m_fullChunks;
}

// The span borrows the chunk's memory and must not be used after the list is edited or gone.
std::span<const Asset> AssetList::chunk(qsizetype index) const {
    const QList<Asset> &assets = m_chunks.at(index).assets;
    return {assets.constData(), size_t(assets.size())};
}

// Compares memory addresses, not assets: false means only that the lists may differ.
bool AssetList::isSharedWith(const AssetList &other) const {
    if (m_size != other.m_size || m_chunks.size() != other.m_chunks.size())
        return false;
    if (m_chunks.constData() == other.m_chunks.constData())
        return true;
    return std::equal(m_chunks.cbegin(), m_chunks.cend(), other.m_chunks.cbegin(),
                      [](const Chunk &a, const Chunk &b) {
                          return a.assets.constData() == b.assets.constData() && a.assets.size() == b.assets.size();
                      });
}

bool operator==(const AssetList &a, const AssetList &b) {
    if (a.m_size != b.m_size)
        return false;
    if (a.isSharedWith(b))
        return true;
    // Chunks both lists share are equal without a look at their assets.
    auto first = a.begin();
    auto second = b.begin();
    // Goes asset by asset because equal lists can be cut into chunks differently. The sizes match
    // here, so one end check serves both.
    for (; first != a.end(); ++first, ++second) {
        if (&*first != &*second && !(*first == *second))
            return false;
    }
    return true;
}

} // namespace tarvel
