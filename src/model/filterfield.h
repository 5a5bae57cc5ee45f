#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The asset attribute a filter rule is about; `tags` is the asset's tag list.
enum class FilterField {
    tags,
    fileType,
    dateAdded,
    width,
    height,
    duration,
    isFavorite,
    name,
    notes,
};

// Raw values, also the JSON form.
inline constexpr EnumTexts<FilterField, 9> filterFieldRawValues{
    {"tags", "fileType", "dateAdded", "width", "height", "duration", "isFavorite", "name", "notes"}};

} // namespace tarvel
