/*
 * Turns images into JPEG, PNG or HEIC bytes in memory, and can put a JPEG in place on disk. JPEG
 * and PNG share one path through Qt's image writer, with transparency flattened first for JPEG.
 * HEIC goes through libheif, loaded at run time: pixels are copied into a libheif image, encoded
 * into a context, joined there by the EXIF block, and then written out through a callback.
 * Failures come back as results with a message, and no state is kept between calls.
 */
#include "media/imageencoder.h"

#include "media/heifptr.h"
#include "platform/directoryhandle.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tarvel {

namespace {

// Maps a 0 to 1 quality onto the encoders' 0 to 100 scale: 0.85 gives 85, and 1.2 is held at 100.
int percent(double quality) {
    return std::clamp(qRound(quality * 100), 0, 100);
}

// A quality of -1 leaves the choice to Qt's format writer. The bytes are returned only when the
// whole write succeeded.
Result<QByteArray> encodeWithQt(const QImage &image, const char *format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return Result<QByteArray>::failure(
            QStringLiteral("Cannot encode %1: %2").arg(QLatin1String(format), writer.errorString()));
    return bytes;
}

// JPEG holds no alpha, so translucent pixels are blended over white here; an opaque image is
// returned without being redrawn.
QImage flattenedOntoWhite(const QImage &image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    // The new image starts without a colour space, and painting does not bring the source's along.
    flat.setColorSpace(image.colorSpace());
    return flat;
}

// Sets the orientation tag (0x0112) of IFD0 to 1, upright. A block that does not parse is kept as is.
QByteArray withUprightOrientation(QByteArray exif) {
    // The block must start at its TIFF header: two letters of byte order, two bytes of magic
    // number, then the four-byte offset of IFD0.
    const bool bigEndian = exif.startsWith("MM");
    if (exif.size() < 8 || !(bigEndian || exif.startsWith("II")))
        return exif;
    const auto read16 = [&](qsizetype at) {
        const uchar *data = reinterpret_cast<const uchar *>(exif.constData()) + at;
        return bigEndian ? qFromBigEndian<quint16>(data) : qFromLittleEndian<quint16>(data);
    };
    const auto read32 = [&](qsizetype at) {
        const uchar *data = reinterpret_cast<const uchar *>(exif.constData()) + at;
        return bigEndian ? qFromBigEndian<quint32>(data) : qFromLittleEndian<quint32>(data);
    };
    // Offsets count from the start of the block. The check below leaves room for the two-byte
    // entry count before it is read.
    const qsizetype directory = read32(4);
    if (directory > exif.size() - 2)
        return exif;
    constexpr quint16 orientationTag = 0x0112;
    constexpr quint16 shortType = 3;
    const int entries = read16(directory);
    for (int index = 0; index < entries; ++index) {
        // Entries are 12 bytes each and follow the count: with the directory at 8, they start at
        // 10, 22, 34.
        const qsizetype entry = directory + 2 + qsizetype(index) * 12;
        // The count comes from the file and may promise more entries than the block holds.
        if (entry + 12 > exif.size())
            break;
        if (read16(entry) == orientationTag && read16(entry + 2) == shortType) {
            // An entry is tag (2 bytes), type (2), count (4) and value (4), so the value starts at
            // 8. A short fills its first two bytes in either byte order.
            uchar *value = reinterpret_cast<uchar *>(exif.data()) + entry + 8;
            bigEndian ? qToBigEndian<quint16>(1, value) : qToLittleEndian<quint16>(1, value);
            break;
        }
    }
    return exif;
}

// Called by libheif while it writes the context; `userdata` is the byte array given to
// heif_context_write, and each piece is appended to it.
heif_error appendToByteArray(heif_context *, const void *data, size_t size, void *userdata) {
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

Result<QByteArray> heifFailure(const heif_error &error) {
    return Result<QByteArray>::failure(
        QStringLiteral("Cannot encode HEIC: %1").arg(QString::fromUtf8(error.message)));
}

} // namespace

Result<QByteArray> ImageEncoder::encodeJpeg(const QImage &image, double quality) {
    return encodeWithQt(flattenedOntoWhite(image), "jpeg", percent(quality));
}

Result<QByteArray> ImageEncoder::encodePng(const QImage &image) {
    return encodeWithQt(image, "png", -1);
}

// `exif` may be empty, and then no metadata is added. The image is stored with its alpha when it
// has any.
Result<QByteArray> ImageEncoder::encodeHeic(const QImage &image, double quality, const QByteArray &exif) {
    if (image.isNull())
        return Result<QByteArray>::failure(QStringLiteral("Cannot encode HEIC: no image"));
    const HeifFunctions *library = HeifFunctions::loaded();
    if (!library)
        return Result<QByteArray>::failure(
            QStringLiteral("Cannot encode HEIC: libheif is not available (%1)").arg(HeifFunctions::loadError()));
    const HeifFunctions &heif = *library;
    // Declared before the encoder, image and handle, so it is destroyed after them.
    HeifPtr<heif_context> context(heif.heif_context_alloc());
    heif_encoder *encoderHandle = nullptr;
    heif_error error =
        heif.heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderHandle);
    HeifPtr<heif_encoder> encoder(encoderHandle);
    if (error.code != heif_error_Ok)
        return heifFailure(error);
    heif.heif_encoder_set_lossy_quality(encoder.get(), percent(quality));

    const bool hasAlpha = image.hasAlphaChannel();
    // Brings the samples to 8 bits in the byte order of the interleaved chroma chosen below, with
    // alpha not premultiplied.
    const QImage pixels = image.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image *imageHandle = nullptr;
    error = heif.heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                              hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              &imageHandle);
    HeifPtr<heif_image> heifImage(imageHandle);
    if (error.code != heif_error_Ok)
        return heifFailure(error);
    error = heif.heif_image_add_plane(imageHandle, heif_channel_interleaved, pixels.width(), pixels.height(), 8);
    if (error.code != heif_error_Ok)
        return heifFailure(error);
    int stride = 0;
    uint8_t *plane = heif.heif_image_get_plane(imageHandle, heif_channel_interleaved, &stride);
    // Rows are copied singly because both sides may pad them differently: 101 RGB pixels take 303
    // bytes, while QImage's line takes 304.
    const size_t rowBytes = size_t(pixels.width()) * (hasAlpha ? 4 : 3);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), rowBytes);

    // An image without a colour space gives an empty profile, and the file then carries none.
    const QByteArray icc = image.colorSpace().iccProfile();
    if (!icc.isEmpty())
        heif.heif_image_set_raw_color_profile(imageHandle, "prof", icc.constData(), size_t(icc.size()));

    // The handle names the encoded image inside the context; the EXIF block is attached to it, so
    // that has to wait until after encoding and come before writing.
    heif_image_handle *encodedHandle = nullptr;
    error = heif.heif_context_encode_image(context.get(), imageHandle, encoder.get(), nullptr, &encodedHandle);
    HeifPtr<heif_image_handle> encoded(encodedHandle);
    if (error.code != heif_error_Ok)
        return heifFailure(error);
    if (!exif.isEmpty()) {
        // ImageDecoder delivers pixels already turned upright; an orientation tag kept from the
        // source could make a viewer turn them again.
        const QByteArray upright = withUprightOrientation(exif);
        error = heif.heif_context_add_exif_metadata(context.get(), encodedHandle, upright.constData(),
                                               int(upright.size()));
        if (error.code != heif_error_Ok)
            return heifFailure(error);
    }

    QByteArray bytes;
    heif_writer writer{1, &appendToByteArray};
    error = heif.heif_context_write(context.get(), &writer, &bytes);
    if (error.code != heif_error_Ok)
        return heifFailure(error);
    return bytes;
}

// Encoding comes first, so an image that cannot be encoded leaves the file at `path` untouched.
VoidResult ImageEncoder::writeJpeg(const QImage &image, const QString &path, double quality) {
    Result<QByteArray> bytes = encodeJpeg(image, quality);
    if (!bytes)
        return VoidResult::failure(bytes.error());
    // Written by the system's write(2), whose failure tells the reason: a full disk was told by QSaveFile
    // as a vague "Unknown error".
    const QFileInfo file(path);
    const std::optional<QByteArray> name = DirectoryHandle::componentName(file.fileName());
    if (!name)
        return VoidResult::failure(QStringLiteral("Not a file name: ") + path);
    // A relative path is resolved against the current directory; the file is then replaced by name
    // within this opened folder.
    const Result<DirectoryHandle> folder = DirectoryHandle::open(file.absolutePath());
    if (!folder)
        return VoidResult::failure(folder.error());
    return folder->replaceFile(*name, *bytes);
}

} // namespace tarvel
