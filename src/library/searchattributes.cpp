/*
 * Picks the optional for a field by reference, so the result lives no longer than the object.
 */
#include "library/searchattributes.h"

namespace tarvel {

const std::optional<QString> &SearchAttributes::value(SearchAttributeField field) const {
    switch (field) {
    case SearchAttributeField::aiColorScheme:
        return aiColorScheme;
    case SearchAttributeField::aiPlatform:
        return aiPlatform;
    case SearchAttributeField::aiNavPattern:
        return aiNavPattern;
    case SearchAttributeField::aiSurface:
        return aiSurface;
    case SearchAttributeField::aiScreenType:
        return aiScreenType;
    }
    // Every enumerator returns above; a new one needs its own case.
    Q_UNREACHABLE();
    return aiColorScheme;
}

} // namespace tarvel
