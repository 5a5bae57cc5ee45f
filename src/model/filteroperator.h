#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The comparison of a filter rule.
enum class FilterOperator {
    equals,
    notEquals,
    contains,
    doesNotContain,
    greaterThan,
    lessThan,
    isEmpty,
    isNotEmpty,
    inLast,
};

// Raw values, also the JSON form.
inline constexpr EnumTexts<FilterOperator, 9> filterOperatorRawValues{
    {"equals", "notEquals", "contains", "doesNotContain", "greaterThan", "lessThan", "isEmpty", "isNotEmpty",
     "inLast"}};

} // namespace tarvel
