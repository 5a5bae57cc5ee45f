#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <string>
#include <vector>

namespace tarvel {

// The lowered texts a search index keeps of one asset, packed into a run of bytes: a text cut into pieces,
// one byte a code unit where every unit is in Latin-1 (the texts of most libraries), two otherwise: half
// the bytes of the texts as strings, and none of the strings' own headers and heap blocks, which at
// 100,000 assets of a dozen short texts each came to as much again. A reader unpacks one record at a time
// into a buffer of its own, reused from record to record, and gives the texts back as they were written.
class SearchIndexRecord final {
public:
    // Appends the record of `text` cut into pieces ending at `ends` (in code units from its start, rising).
    static void append(QByteArray &records, QStringView text, const std::vector<quint32> &ends);

    // Whether the record at the start of `record` holds two-byte units.
    static bool holdsWideUnits(QByteArrayView record);

    // Unpacks the record at the start of `record`: its pieces up to `pieceCount` (all by default).
    void read(QByteArrayView record, qsizetype pieceCount = -1);

    qsizetype pieceCount() const { return qsizetype(m_ends.size()); }
    // Where piece `piece` ends in the text, and the text up to the last piece read.
    qsizetype end(qsizetype piece) const { return qsizetype(m_ends[size_t(piece)]); }
    QStringView text() const { return m_text; }

private:
    std::vector<quint32> m_ends;
    std::u16string m_text;
};

} // namespace tarvel
