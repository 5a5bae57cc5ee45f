#include "media/filedigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvel {

std::optional<QString> md5HexOfDevice(QIODevice &device, qint64 chunkSize) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    // One buffer reused for every chunk keeps memory at one chunk whatever the file size.
    QByteArray chunk(std::max<qint64>(chunkSize, 1), Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> md5HexOfFile(const QString &path, qint64 chunkSize) {
    QFile file(path);
    // Unbuffered: chunks go straight from the kernel into our buffer, without a second copy.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return md5HexOfDevice(file, chunkSize);
}

} // namespace tarvel
