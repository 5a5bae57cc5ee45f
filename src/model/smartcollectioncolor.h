#pragma once

#include "model/tagcolor.h"

namespace tarvel {

// A smart collection's colour name carries the tag colours' names in their order, and like a tag
// colour no display value of its own (collections are not drawn), so it is the same enumeration.
using SmartCollectionColor = TagColor;

// Raw values, also the JSON form.
inline constexpr const EnumTexts<SmartCollectionColor, 17> &smartCollectionColorRawValues = tagColorRawValues;

} // namespace tarvel
