#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace tarvel {

// One colour token as written in a token file: six hex digits (an optional "#") and an opacity.
struct TokenColorValue {
    QString hex;
    double alpha = 1.0;

    bool operator==(const TokenColorValue &) const = default;

    // The colour, or none when `hex` is not exactly six hex digits after trimming and one "#"
    // (three- and eight-digit forms are refused). The opacity is clamped to 0…1.
    std::optional<QColor> makeColor() const;
};

} // namespace tarvel
