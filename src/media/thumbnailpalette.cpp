/*
 * Turns a small thumbnail, read from its file or already in memory, into at most a handful of
 * colours through ColorExtractor.
 */
#include "media/thumbnailpalette.h"

#include "media/colorextractor.h"
#include "media/imagedecoder.h"
#include "media/thumbnailfiles.h"

namespace tarvel {

namespace {

constexpr int paletteColorCount = 5;

} // namespace

QStringList thumbnailPalette(const QString &thumbnailsDirectory, const Uuid &assetID) {
    const Result<QImage> small = ImageDecoder::decode(ThumbnailFiles::smallFilePath(thumbnailsDirectory, assetID));
    // A thumbnail that cannot be decoded gives an empty palette, not an error.
    if (!small)
        return {};
    return ColorExtractor::extractColors(*small, paletteColorCount);
}

QStringList thumbnailPalette(const QImage &smallThumbnail) {
    return ColorExtractor::extractColorsOnWhite(smallThumbnail, paletteColorCount);
}

} // namespace tarvel
