/*
 * Re-encodes an image file according to its extension and swaps the result in only when it is
 * smaller. `compress` hands `compressFile` to the actor; that one filters out the files to leave
 * alone and passes the rest to the method for their format, which decodes, encodes and ends in
 * `replaceIfSmaller`. The size reported afterwards is read from the disk again, not taken from the
 * encoder.
 */
#include "media/imagecompressor.h"

#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "platform/console.h"
#include "platform/fileio.h"

#include <QFileInfo>
#include <QImage>

namespace tarvel {

namespace {

// `unreadable` stands in for the size of a file that does not exist. `compressFile` passes the old
// size there, so a file that vanished meanwhile does not show up as bytes saved.
qint64 fileSize(const QString &path, qint64 unreadable) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : unreadable;
}

// Prints the sizes and puts `encoding` in the file's place when it is smaller. False only when that
// replacement failed, in which case the file is as it was.
bool replaceIfSmaller(const QString &format, const QString &path, const QByteArray &encoding) {
    const qint64 before = fileSize(path, 0);
    const qint64 after = encoding.size();
    Console::print(QStringLiteral("📦 %1: %2 -> %3 bytes").arg(format).arg(before).arg(after));
    // An equal size gains nothing, and an empty encoding must not take the picture's place; both
    // count as success with the file kept.
    if (after >= before || after < 1)
        return true;
    return bool(fileio::writeFileAtomically(path, encoding));
}

// A file that cannot be probed counts as a single image and goes on to its format's method.
bool holdsSeveralImages(const QString &path) {
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    return probe && probe->imageCount > 1;
}

} // namespace

ImageCompressor &ImageCompressor::shared() {
    static ImageCompressor compressor;
    return compressor;
}

QCoro::Task<CompressionResult> ImageCompressor::compress(const QString &path, double quality) {
    return m_actor.call(&ImageCompressor::compressFile, path, quality);
}

CompressionResult ImageCompressor::compressFile(const QString &path, double quality) {
    const QFileInfo info(path);
    if (!info.exists())
        return CompressionResult::measured(0, 0, false, QStringLiteral("File not found"));
    const QString extension = info.suffix().toLower();
    const qint64 before = info.size();

    const bool png = extension == u"png";
    const bool jpeg = extension == u"jpg" || extension == u"jpeg";
    const bool heic = extension == u"heic" || extension == u"heif";
    if (extension == u"webp")
        return CompressionResult::measured(before, before, true);
    if (!png && !jpeg && !heic)
        return CompressionResult::measured(before, before, false, QStringLiteral("Unsupported format"));
    if (holdsSeveralImages(path))
        return CompressionResult::measured(before, before, true);

    const bool done = png    ? compressPNG(path)
                      : jpeg ? compressJPEG(path, quality)
                             : compressHEIC(path, quality);
    // Equals `before` when the new encoding was no smaller, since the old file is then still in
    // place.
    const qint64 after = fileSize(path, before);
    return CompressionResult::measured(
        before, after, done, done ? std::nullopt : std::optional(QStringLiteral("Compression failed")));
}

QList<double> ImageCompressor::jpegQualityLadder(double quality) {
    QList<double> ladder;
    // A quality of 0.78 gives 0.78 and 0.73, as 0.68 falls below the floor; 0.6 gives an empty
    // ladder.
    for (const double step : {0.0, -0.05, -0.1}) {
        const double rung = quality + step;
        if (rung >= 0.7)
            ladder.append(rung);
    }
    return ladder;
}

Result<QByteArray> ImageCompressor::chooseJpegEncoding(double quality, const JpegEncoder &encode) {
    // Encoded apart from the ladder, so a quality under 0.7 still yields a picture.
    Result<QByteArray> best = encode(quality);
    if (!best)
        return best;
    for (const double rung : jpegQualityLadder(quality)) {
        if (rung == quality)
            continue; // the encoding we started from
        Result<QByteArray> candidate = encode(rung);
        // Each win raises the bar: from 1000 bytes a candidate must come in under 950, and after
        // one of 940 the next must be under 893.
        if (candidate && double(best->size()) * 0.95 > double(candidate->size()))
            best = std::move(candidate);
    }
    return best;
}

bool ImageCompressor::compressPNG(const QString &path) {
    const Result<QImage> image = ImageDecoder::decode(path);
    if (!image)
        return false;
    const Result<QByteArray> encoding = ImageEncoder::encodePng(*image);
    return encoding && replaceIfSmaller(QStringLiteral("PNG"), path, *encoding);
}

bool ImageCompressor::compressJPEG(const QString &path, double quality) {
    const Result<QImage> image = ImageDecoder::decode(path);
    if (!image)
        return false;
    const Result<QByteArray> encoding =
        chooseJpegEncoding(quality, [&image](double rung) { return ImageEncoder::encodeJpeg(*image, rung); });
    return encoding && replaceIfSmaller(QStringLiteral("JPEG"), path, *encoding);
}

bool ImageCompressor::compressHEIC(const QString &path, double quality) {
    const Result<QImage> image = ImageDecoder::decode(path);
    if (!image)
        return false;
    // The Exif data comes from the file itself, so it has to be read before `replaceIfSmaller` may
    // overwrite that file.
    const Result<QByteArray> encoding =
        ImageEncoder::encodeHeic(*image, quality, ImageDecoder::heifExif(path));
    return encoding && replaceIfSmaller(QStringLiteral("HEIC"), path, *encoding);
}

} // namespace tarvel
