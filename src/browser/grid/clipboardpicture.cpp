#include "browser/grid/clipboardpicture.h"

#include "media/imagedecoder.h"

namespace tarvel {

QImage clipboardPicture(const QUrl &file) {
    Result<QImage> decoded = ImageDecoder::decode(file.toLocalFile());
    return decoded ? *std::move(decoded) : QImage();
}

} // namespace tarvel
