#pragma once

#include "model/asset.h"

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>

namespace tarvel {

// A list of assets held as a run of chunks of at most chunkCapacity assets each, every chunk implicitly
// shared. A copy costs one reference count, like a QList's; a change then copies only the chunks it
// touches that a copy still holds, not the whole list: an edit of one asset in a library of 100,000 while
// a background build reads its own copy copies one chunk (about a millisecond), where a QList copied every
// asset (tens of milliseconds). So a search, an index build or any other reader on another thread takes a
// copy of its own for as long as it likes, and never makes an edit wait or copy the list.
//
// Reads as a QList<Asset> reads (size, at, iteration in order), and changes as one changes (operator[],
// append, removeIf ...), each change detaching only what it writes. Positions are found in the chunk table
// by division while the leading chunks are full (after a load and appends), else by a binary search.
// Like a QList, one object is used from one thread at a time; copies go anywhere.
class AssetList final {
public:
    // Assets per chunk: copying one is well under the 16 ms of a frame, and the table of a library of
    // 100,000 assets has about a hundred entries.
    static constexpr qsizetype chunkCapacity = 1024;

    // Reads in order, and jumps to any position as a QList's iterator does. Made invalid by a change of
    // the list, as a QList's is.
    class const_iterator final {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Asset;
        using difference_type = qsizetype;
        using pointer = const Asset *;
        using reference = const Asset &;

        const_iterator() = default;

        reference operator*() const { return *m_at; }
        pointer operator->() const { return m_at; }
        reference operator[](difference_type offset) const { return *(*this + offset); }

        const_iterator &operator++() {
            ++m_position;
            if (++m_at == m_chunkEnd)
                seek(m_position);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator &operator--() {
            --m_position;
            if (m_at && m_at != m_chunkBegin)
                --m_at;
            else
                seek(m_position);
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }
        const_iterator &operator+=(difference_type offset) {
            seek(m_position + offset);
            return *this;
        }
        const_iterator &operator-=(difference_type offset) { return *this += -offset; }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) {
            return a.m_position - b.m_position;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.m_position == b.m_position;
        }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) {
            return a.m_position <=> b.m_position;
        }

    private:
        friend class AssetList;
        const_iterator(const AssetList *list, qsizetype position)
            : m_list(list) {
            seek(position);
        }
        void seek(qsizetype position);

        const AssetList *m_list = nullptr;
        qsizetype m_position = 0;
        const Asset *m_at = nullptr; // the asset at m_position, null at the end
        const Asset *m_chunkBegin = nullptr;
        const Asset *m_chunkEnd = nullptr; // m_at's chunk
    };
    using iterator = const_iterator; // no iterator writes: changes go through operator[] and the like
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using reverse_iterator = const_reverse_iterator;
    using value_type = Asset;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = const Asset &;
    using const_reference = const Asset &;

    AssetList() = default;
    // A list of at most one chunk becomes that chunk, shared, without a copy; a longer one is copied into
    // chunks (moved, when it is handed over and not shared).
    AssetList(const QList<Asset> &assets);
    AssetList(QList<Asset> &&assets);
    AssetList(std::initializer_list<Asset> assets)
        : AssetList(QList<Asset>(assets)) {}
    // The list of these chunks in order, each kept as it is, none longer than chunkCapacity: a list made in
    // its chunks from the start (a library loaded) moves no asset.
    static AssetList ofChunks(QList<QList<Asset>> chunks);
    template <typename Iterator>
    AssetList(Iterator first, Iterator last) {
        for (; first != last; ++first)
            append(*first);
    }

    // ---- Reading ----
    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    qsizetype length() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }
    const Asset &at(qsizetype position) const;
    const Asset &operator[](qsizetype position) const { return at(position); }
    const Asset &first() const { return at(0); }
    const Asset &last() const { return at(m_size - 1); }
    const Asset &constFirst() const { return first(); }
    const Asset &constLast() const { return last(); }
    // The asset at `position`, or an empty one outside the list.
    Asset value(qsizetype position) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const { return rbegin(); }
    const_reverse_iterator crend() const { return rend(); }
    // The assets from `position` on, `length` of them (all with -1): whole chunks are shared, not copied.
    AssetList mid(qsizetype position, qsizetype length = -1) const;
    // One QList of every asset: a copy of each.
    QList<Asset> toList() const;

    // ---- Changing ----
    // The asset at `position` to change in place: copies its chunk first while a copy of the list holds it.
    Asset &operator[](qsizetype position);
    Asset &first() { return (*this)[0]; }
    Asset &last() { return (*this)[m_size - 1]; }
    void append(const Asset &asset);
    void append(Asset &&asset);
    void append(const AssetList &assets);
    void insert(qsizetype position, const Asset &asset);
    void removeAt(qsizetype position);
    void removeFirst() { removeAt(0); }
    void removeLast() { removeAt(m_size - 1); }
    // Removes the assets `predicate` holds for; chunks that keep every asset stay shared. Returns how many
    // went.
    template <typename Predicate> qsizetype removeIf(Predicate predicate);
    void clear() { *this = AssetList(); }
    // QList's, for code written for one: a chunked list has nothing to reserve.
    void reserve(qsizetype) {}

    // ---- Chunks ----
    // The list's chunks, in order: a reader that keeps what it made of each chunk, named by where its
    // assets are, can tell by the same test which chunks a later copy still shares and remake the others.
    qsizetype chunkCount() const { return m_chunks.size(); }
    std::span<const Asset> chunk(qsizetype index) const;
    // Whether both hold the same chunks in the same order, nothing of either copied: copies of one list
    // unchanged since, or lists made from one QList.
    bool isSharedWith(const AssetList &other) const;

    friend bool operator==(const AssetList &a, const AssetList &b);

private:
    struct Chunk {
        QList<Asset> assets;
        qsizetype end = 0; // the position after its last asset
    };
    struct Place {
        qsizetype chunk = 0;
        qsizetype offset = 0;
    };

    Place placeOf(qsizetype position) const;
    qsizetype startOf(qsizetype chunk) const { return chunk == 0 ? 0 : m_chunks.at(chunk - 1).end; }
    // The chunk's assets to change; copies the table and the chunk while a copy of the list shares them.
    QList<Asset> &writableChunk(qsizetype chunk);
    // Makes the chunk ends from `chunk` on follow the chunks' sizes, dropping chunks left empty.
    void renumberFrom(qsizetype chunk);
    // The last chunk with room for one more asset, added when the last one is full.
    QList<Asset> &chunkToAppendTo();

    QList<Chunk> m_chunks;
    qsizetype m_size = 0;
    // How many chunks from the first hold exactly chunkCapacity assets each: their positions are found by
    // division.
    qsizetype m_fullChunks = 0;
};

template <typename Predicate> qsizetype AssetList::removeIf(Predicate predicate) {
    qsizetype removed = 0;
    qsizetype firstChanged = -1;
    for (qsizetype index = 0; index < m_chunks.size(); ++index) {
        const QList<Asset> &assets = m_chunks.at(index).assets;
        if (std::none_of(assets.cbegin(), assets.cend(), [&](const Asset &asset) { return predicate(asset); }))
            continue;
        removed += writableChunk(index).removeIf(predicate);
        if (firstChanged < 0)
            firstChanged = index;
    }
    if (firstChanged >= 0)
        renumberFrom(firstChanged);
    return removed;
}

} // namespace tarvel
