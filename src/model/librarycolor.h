#pragma once

#include "model/colorspace.h"
#include "model/enumtexts.h"
#include "model/namedcolors.h"

#include <QString>

namespace tarvel {

// The colours a library can carry: the named colours, red to pink. Unlike tag colours there is no gray.
enum class LibraryColor { TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_CASE) };

// Stored texts, also the JSON form.
inline constexpr EnumTexts<LibraryColor, namedColorCount> libraryColorRawValues{
    {TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_TEXT)}};

// Six upper-case hexadecimal digits without "#", such as "EF4444" for red: the one table of the named
// colours' display values.
QString hexValue(LibraryColor libraryColor);

// The display colour: always the listed colour, opaque.
RgbColor color(LibraryColor libraryColor);

} // namespace tarvel
