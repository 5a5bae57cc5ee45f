#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The colours a tag can carry: gray and the sixteen named colours of libraries. A tag colour has no
// value of its own; views draw it through the design system's colour tokens.
enum class TagColor {
    gray,
    red,
    orange,
    amber,
    yellow,
    lime,
    green,
    emerald,
    teal,
    cyan,
    sky,
    blue,
    indigo,
    violet,
    purple,
    fuchsia,
    pink,
};

// Stored texts (the case names), also the JSON form of a colour on its own.
inline constexpr EnumTexts<TagColor, 17> tagColorRawValues{
    {"gray", "red", "orange", "amber", "yellow", "lime", "green", "emerald", "teal", "cyan", "sky", "blue",
     "indigo", "violet", "purple", "fuchsia", "pink"}};

} // namespace tarvel
