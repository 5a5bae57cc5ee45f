#pragma once

#include <QStringView>
#include <QtGlobal>

namespace tarvel {

// A 128-bit digest of the searched fields of an asset, which a search index keeps in their place: an index
// kept across edits tells an asset it holds from a changed one by it, without holding a copy of every
// field (some 400 bytes an asset). Not a cryptographic hash: two different sets of fields give one
// digest with a chance of about 2^-128, which no library meets.
class SearchIndexFingerprint final {
public:
    void add(quint64 word);
    // The length goes in before the code units, so that texts laid one after the other never read alike
    // with their boundary moved.
    void add(QStringView text);

    bool operator==(const SearchIndexFingerprint &) const = default;

private:
    // Two lanes of the same walk with different constants, so that the digest is twice a word's width.
    quint64 m_first = 0x243f6a8885a308d3;
    quint64 m_second = 0x13198a2e03707344;
};

} // namespace tarvel
