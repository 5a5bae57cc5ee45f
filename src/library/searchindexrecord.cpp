/*
 * Packs a text and the ends of its pieces onto a shared byte array, and unpacks them into buffers
 * that are reused. The first byte of a record sets the width of both its ends and its units, so a
 * reader decodes it before anything else. A record does not store its total size, so callers must
 * keep where each one starts. Numbers lie in the machine's own byte order.
 */
#include "library/searchindexrecord.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarvel {

namespace {

// A record: its layout, its piece count, the pieces' ends, then the units. The ends of a text shorter
// than 65,536 units, as nearly all are, take two bytes each.
enum Layout : char { wideUnits = 1, wideEnds = 2 };

template <typename Value> void appendBytes(QByteArray &records, const Value *values, size_t count) {
    records.append(reinterpret_cast<const char *>(values), qsizetype(count * sizeof(Value)));
}

// Copied rather than cast, since the ends follow a five-byte header and may be misaligned.
template <typename Value> Value valueAt(const char *bytes) {
    Value value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

// The last end must equal the text's length: reading takes the length from it alone.
void SearchIndexRecord::append(QByteArray &records, QStringView text, const std::vector<quint32> &ends) {
    const bool fitsLatin1 =
        std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() <= 0xff; });
    const bool fitsShortEnds = text.size() <= std::numeric_limits<quint16>::max();
    records.append(char((fitsLatin1 ? 0 : wideUnits) | (fitsShortEnds ? 0 : wideEnds)));
    const quint32 pieceCount = quint32(ends.size());
    appendBytes(records, &pieceCount, 1);
    if (fitsShortEnds) {
        for (const quint32 end : ends) {
            const quint16 shortEnd = quint16(end);
            appendBytes(records, &shortEnd, 1);
        }
    } else {
        appendBytes(records, ends.data(), ends.size());
    }
    if (!fitsLatin1) {
        appendBytes(records, text.utf16(), size_t(text.size()));
        return;
    }
    const qsizetype start = records.size();
    records.resize(start + text.size());
    std::transform(text.cbegin(), text.cend(), records.data() + start,
                   [](QChar unit) { return char(unit.unicode()); });
}

bool SearchIndexRecord::holdsWideUnits(QByteArrayView record) {
    return record.front() & wideUnits;
}

// A negative `pieceCount` reads every piece; one too large is capped at what the record holds.
void SearchIndexRecord::read(QByteArrayView record, qsizetype pieceCount) {
    const char *bytes = record.data();
    const char layout = bytes[0];
    const auto allPieces = valueAt<quint32>(bytes + 1);
    const char *ends = bytes + 1 + sizeof(quint32);
    const size_t endSize = layout & wideEnds ? sizeof(quint32) : sizeof(quint16);
    const qsizetype count =
        pieceCount < 0 ? qsizetype(allPieces) : std::min(pieceCount, qsizetype(allPieces));
    m_ends.resize(size_t(count));
    for (size_t piece = 0; piece < size_t(count); ++piece) {
        const char *end = ends + piece * endSize;
        m_ends[piece] = layout & wideEnds ? valueAt<quint32>(end) : valueAt<quint16>(end);
    }
    const size_t length = count == 0 ? 0 : m_ends.back();
    // Skips the ends of all pieces, even those not read: with five short ends the units start at
    // byte 1 + 4 + 10 = 15.
    const char *units = ends + size_t(allPieces) * endSize;
    m_text.resize(length);
    // One-byte units widen through uchar, or a signed char 0xe9 would become 0xffe9.
    if (layout & wideUnits)
        std::memcpy(m_text.data(), units, length * sizeof(char16_t));
    else
        std::transform(units, units + length, m_text.begin(),
                       [](char unit) { return char16_t(uchar(unit)); });
}

} // namespace tarvel
