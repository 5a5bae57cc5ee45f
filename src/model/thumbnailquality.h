#pragma once

#include "model/enumtexts.h"

#include <QtGlobal>

namespace tarvel {

// How large a library's large thumbnails are rendered.
enum class ThumbnailQuality {
    low,
    medium,
    high,
    ultra,
};

// Stored texts, also the JSON form.
inline constexpr EnumTexts<ThumbnailQuality, 4> thumbnailQualityRawValues{{"low", "medium", "high", "ultra"}};

// The size, in pixels, that thumbnail generation aims for at this quality.
qint64 pixelSize(ThumbnailQuality quality);

} // namespace tarvel
