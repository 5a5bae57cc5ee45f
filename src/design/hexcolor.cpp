/*
 * Parses hexadecimal colour text leniently into a QColor, or none.
 */
#include "design/hexcolor.h"

#include "model/colorspace.h"

#include <QString>

namespace tarvel {

std::optional<QColor> colorFromHexText(QStringView text) {
    QString digits = text.trimmed().toString();
    digits.remove(QLatin1Char('#'));
    const qsizetype length = digits.size();
    // Measured before "0x" is dropped, so the prefix counts towards the 6 or 8 characters.
    if (length != 6 && length != 8)
        return std::nullopt;
    QStringView rest(digits);
    if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        rest = rest.mid(2);
    quint64 value = 0;
    qsizetype read = 0;
    for (; read < rest.size(); ++read) {
        const int digit = hexDigitValue(rest[read]);
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
    }
    if (read == 0)
        return std::nullopt;
    // Byte 0 is the lowest: "1A2B3C80" gives byte(3) = 0x1A for red and byte(0) = 0x80 for alpha,
    // while with six digits red is byte(2).
    const auto byte = [value](int index) { return int((value >> (8 * index)) & 0xFF); };
    if (length == 6)
        return QColor(byte(2), byte(1), byte(0));
    return QColor(byte(3), byte(2), byte(1), byte(0));
}

} // namespace tarvel
