#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace tarvel::test {

// `value` as the four big-endian bytes PNG stores its numbers in.
inline QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// One whole PNG chunk: its length, `type`, `data` and the CRC of type and data.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type.constData()), uInt(type.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return bigEndian(quint32(data.size())) + type + data + bigEndian(quint32(crc));
}

} // namespace tarvel::test
