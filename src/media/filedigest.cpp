#include "media/filedigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvel {

std::optional<QString> md5HexOfDevice(QIODevice &device, QByteArray &buffer) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const qint64 read = device.read(buffer.data(), buffer.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> md5HexOfDevice(QIODevice &device, qint64 chunkSize) {
    // One buffer reused for every chunk keeps memory at one chunk whatever the file size.
    QByteArray chunk(std::max<qint64>(chunkSize, 1), Qt::Uninitialized);
    return md5HexOfDevice(device, chunk);
}

std::optional<QString> md5HexOfFile(const QString &path, QByteArray &buffer) {
    QFile file(path);
    // Unbuffered: chunks go straight from the kernel into our buffer, without a second copy.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return md5HexOfDevice(file, buffer);
}

std::optional<QString> md5HexOfFile(const QString &path, qint64 chunkSize) {
    QByteArray chunk(std::max<qint64>(chunkSize, 1), Qt::Uninitialized);
    return md5HexOfFile(path, chunk);
}

} // namespace tarvel
