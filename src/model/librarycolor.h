#pragma once

#include "model/colorspace.h"
#include "model/enumtexts.h"

#include <QString>

namespace tarvel {

// The colours a library can carry. Unlike tag colours there is no gray.
enum class LibraryColor {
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

// Stored texts, also the JSON form.
inline constexpr EnumTexts<LibraryColor, 16> libraryColorRawValues{
    {"red", "orange", "amber", "yellow", "lime", "green", "emerald", "teal", "cyan", "sky", "blue", "indigo",
     "violet", "purple", "fuchsia", "pink"}};

// Six upper-case hexadecimal digits without "#", such as "EF4444" for red.
QString hexValue(LibraryColor libraryColor);

// The display colour: always the listed colour, opaque.
RgbColor color(LibraryColor libraryColor);

} // namespace tarvel
