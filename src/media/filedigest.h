#pragma once

#include <QString>

#include <optional>

class QByteArray;
class QIODevice;

namespace tarvel {

// Chunk size of content digests: large reads for speed, bounded memory for large videos.
inline constexpr qint64 fileDigestChunkSize = 10 * 1024 * 1024;

// MD5 of everything `device` (open for reading) yields, as 32 lower-case hexadecimal characters,
// read `chunkSize` bytes at a time. None when a read fails: a digest of part of the content would
// pass for the digest of the whole and never be recomputed.
std::optional<QString> md5HexOfDevice(QIODevice &device, qint64 chunkSize = fileDigestChunkSize);
// The same, read into `buffer` as many bytes at a time as it holds (it must hold at least one): a caller
// that digests many files reuses one buffer for all of them.
std::optional<QString> md5HexOfDevice(QIODevice &device, QByteArray &buffer);

// MD5 of a file's content as above; none when it cannot be opened or read to the end.
std::optional<QString> md5HexOfFile(const QString &path, qint64 chunkSize = fileDigestChunkSize);
std::optional<QString> md5HexOfFile(const QString &path, QByteArray &buffer);

} // namespace tarvel
