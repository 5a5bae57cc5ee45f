/*
 * Looks up the display colour of a library colour; `color` parses the text that `hexValue` gives.
 */
#include "model/librarycolor.h"

#include <array>

namespace tarvel {

namespace {

// Indexed by enumeration value, so the order must match `TARVEL_NAMED_COLORS`: `blue` is value 10
// and gives "3B82F6".
constexpr std::array<const char *, 16> hexValues{"EF4444", "FF6900", "F59E0B", "EAB308", "84CC16", "22C55E",
                                                 "10B981", "14B8A6", "06B6D4", "0EA5E9", "3B82F6", "6366F1",
                                                 "8B5CF6", "A855F7", "D946EF", "EC4899"};

} // namespace

QString hexValue(LibraryColor libraryColor) {
    return QString::fromLatin1(hexValues.at(std::size_t(libraryColor)));
}

RgbColor color(LibraryColor libraryColor) {
    return colorFromHex(hexValue(libraryColor));
}

} // namespace tarvel
