/*
 * Decodes a file into a picture for the clipboard and turns a failed decode into a null image.
 */
#include "browser/grid/clipboardpicture.h"

#include "media/imagedecoder.h"

namespace tarvel {

QImage clipboardPicture(const QUrl &file, const CancellationToken &cancellation) {
    Result<QImage> decoded = ImageDecoder::decode(file.toLocalFile(), 0, {}, cancellation);
    return decoded ? *std::move(decoded) : QImage();
}

} // namespace tarvel
