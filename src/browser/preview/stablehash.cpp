#include "browser/preview/stablehash.h"

#include <QList>

namespace tarvel {

quint64 stableHash(QStringView text) {
    quint64 hash = 0;
    for (const char32_t scalar : text.toUcs4())
        hash = hash * 31 + scalar;
    // Reading the bits as a signed value: a set top bit means negative, whose magnitude is the two's
    // complement (0 − h in unsigned arithmetic; 2^63 for the most negative value).
    constexpr quint64 signBit = quint64(1) << 63;
    return (hash & signBit) ? quint64(0) - hash : hash;
}

} // namespace tarvel
