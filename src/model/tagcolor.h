#pragma once

#include "model/enumtexts.h"
#include "model/librarycolor.h"

#include <optional>

namespace tarvel {

// The colours a tag can carry: gray and the named colours of libraries. A tag colour has no value of its
// own; views draw it through the design system's colour tokens.
enum class TagColor { gray, TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_CASE) };

// Stored texts (the case names), also the JSON form of a colour on its own.
inline constexpr EnumTexts<TagColor, 1 + namedColorCount> tagColorRawValues{
    {"gray", TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_TEXT)}};

// The library colour of the same name; none for gray.
inline std::optional<LibraryColor> libraryColor(TagColor color) {
    if (color == TagColor::gray)
        return std::nullopt;
    return LibraryColor(int(color) - int(TagColor::red));
}

} // namespace tarvel
