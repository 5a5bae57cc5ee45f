#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// The analysed attributes of an asset that attribute keywords in a search query filter on. The cases carry
// the names of the asset fields they stand for.
enum class SearchAttributeField {
    aiColorScheme,
    aiPlatform,
    aiNavPattern,
    aiSurface,
    aiScreenType,
};

// One filter an attribute keyword stands for: the field must hold exactly this value (case included).
struct SearchAttributeFilter {
    SearchAttributeField field = SearchAttributeField::aiColorScheme;
    QString value;

    bool operator==(const SearchAttributeFilter &) const = default;
};

// The values one asset holds for the filtered fields, as the image analysis stored them; absent when the
// analysis gave none.
struct SearchAttributes {
    std::optional<QString> aiColorScheme = std::nullopt;
    std::optional<QString> aiPlatform = std::nullopt;
    std::optional<QString> aiNavPattern = std::nullopt;
    std::optional<QString> aiSurface = std::nullopt;
    std::optional<QString> aiScreenType = std::nullopt;

    const std::optional<QString> &value(SearchAttributeField field) const;

    bool operator==(const SearchAttributes &) const = default;
};

} // namespace tarvel
