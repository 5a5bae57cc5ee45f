#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarvel {

// Encodes images for the files the library writes: thumbnails and the recompressed originals. The
// image's colour profile is embedded, so colours look as they did in the source. Quality is the
// usual compression factor from 0 (smallest) to 1 (best). Thread-safe.
class ImageEncoder final {
public:
    ImageEncoder() = delete;

    // A JPEG holds no transparency: transparent parts are laid onto white, as most viewers show
    // them, rather than turning black.
    static Result<QByteArray> encodeJpeg(const QImage &image, double quality);

    static Result<QByteArray> encodePng(const QImage &image);

    // HEVC-coded HEIC. `exif` (starting at its TIFF header) is carried into the file; the pixels are
    // stored upright, so an orientation it states is set to upright so that no reader turns them
    // again.
    static Result<QByteArray> encodeHeic(const QImage &image, double quality, const QByteArray &exif = {});

    // Encodes as JPEG and replaces the file at `path` once all of it is written
    // (DirectoryHandle::replaceFile): a failure says the system's reason ("No space left on device") and
    // leaves no part of a file.
    static VoidResult writeJpeg(const QImage &image, const QString &path, double quality);
};

} // namespace tarvel
