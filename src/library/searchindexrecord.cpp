#include "library/searchindexrecord.h"

#include <algorithm>
#include <cstring>

namespace tarvel {

namespace {

// A record: whether its units are two bytes wide, its piece count, the pieces' ends, then the units.
enum class Width : char { latin1, utf16 };

template <typename Value> void appendBytes(QByteArray &records, const Value *values, size_t count) {
    records.append(reinterpret_cast<const char *>(values), qsizetype(count * sizeof(Value)));
}

template <typename Value> Value valueAt(const char *bytes) {
    Value value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

void SearchIndexRecord::append(QByteArray &records, QStringView text, const std::vector<quint32> &ends) {
    const bool fitsLatin1 =
        std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() <= 0xff; });
    const Width width = fitsLatin1 ? Width::latin1 : Width::utf16;
    records.append(char(width));
    const quint32 pieceCount = quint32(ends.size());
    appendBytes(records, &pieceCount, 1);
    appendBytes(records, ends.data(), ends.size());
    if (width == Width::utf16) {
        appendBytes(records, text.utf16(), size_t(text.size()));
        return;
    }
    const qsizetype start = records.size();
    records.resize(start + text.size());
    std::transform(text.cbegin(), text.cend(), records.data() + start,
                   [](QChar unit) { return char(unit.unicode()); });
}

bool SearchIndexRecord::holdsWideUnits(QByteArrayView record) {
    return Width(record.front()) == Width::utf16;
}

void SearchIndexRecord::read(QByteArrayView record, qsizetype pieceCount) {
    const char *bytes = record.data();
    const Width width = Width(bytes[0]);
    const auto allPieces = valueAt<quint32>(bytes + 1);
    const char *ends = bytes + 1 + sizeof(quint32);
    const qsizetype count =
        pieceCount < 0 ? qsizetype(allPieces) : std::min(pieceCount, qsizetype(allPieces));
    m_ends.resize(size_t(count));
    std::memcpy(m_ends.data(), ends, size_t(count) * sizeof(quint32));
    const size_t length = count == 0 ? 0 : m_ends.back();
    const char *units = ends + size_t(allPieces) * sizeof(quint32);
    m_text.resize(length);
    if (width == Width::utf16)
        std::memcpy(m_text.data(), units, length * sizeof(char16_t));
    else
        std::transform(units, units + length, m_text.begin(),
                       [](char unit) { return char16_t(uchar(unit)); });
}

} // namespace tarvel
