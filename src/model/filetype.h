#pragma once

#include "model/enumtexts.h"

#include <QStringView>

namespace tarvel {

// The kind of media an asset's file holds. The stored texts are the file-type vocabulary of the whole
// system: the database column, the search filter and the smart-collection rules all use them.
enum class FileType { image, video, gif, svg, pdf };

inline constexpr EnumTexts<FileType, 5> fileTypeRawValues{{"image", "video", "gif", "svg", "pdf"}};

// The kind for a file extension given without its dot, in any letter case. Anything not known as
// video, GIF, SVG or PDF counts as an image, the empty extension included.
FileType fileTypeFromExtension(QStringView extension);

} // namespace tarvel
