#pragma once

#include <cstddef>

// The sixteen named colours, red to pink, in the order every list of them keeps. A library carries one
// of them, a tag one of them or gray, the app's accent one of them or none; the three enumerations and
// their stored texts are spelled from this one list, so a name and its place are the same in all three.
// X is applied to each name in turn.
#define TARVEL_NAMED_COLORS(X)                                                                               \
    X(red) X(orange) X(amber) X(yellow) X(lime) X(green) X(emerald) X(teal) X(cyan) X(sky) X(blue) X(indigo) \
        X(violet) X(purple) X(fuchsia) X(pink)

// The name as an enumeration case, and as its stored text (the case name).
#define TARVEL_NAMED_COLOR_CASE(name) name,
#define TARVEL_NAMED_COLOR_TEXT(name) #name,

namespace tarvel {

inline constexpr std::size_t namedColorCount = 16;

} // namespace tarvel
