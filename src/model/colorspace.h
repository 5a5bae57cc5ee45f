#pragma once

#include <QStringView>

#include <optional>

namespace tarvel {

// An opaque sRGB colour, each gamma-encoded component in 0...1.
struct RgbColor {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RgbColor &) const = default;
};

// A CIELAB colour for the D65 white point: L from 0 (black) to 100 (white).
struct LabColor {
    double l = 0;
    double a = 0;
    double b = 0;
    bool operator==(const LabColor &) const = default;
};

// The value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(QChar character);

// Reads a six-digit hexadecimal colour text such as "#1A2B3C" or "1a2b3c". Blanks and line breaks
// around it and one leading "#" are ignored; anything else that is not six hexadecimal digits is no
// colour. A sign in front of five digits is read the way the palette texts have always been read:
// "+" is accepted, "-" only for zero.
std::optional<RgbColor> hexToRGB(QStringView text);

// sRGB to CIELAB (D65), so that the Euclidean distance of two results is the CIE 1976 difference.
LabColor rgbToLab(double r, double g, double b);

// The CIE 1976 colour difference: the Euclidean distance in L, a and b.
double cie76Distance(const LabColor &first, const LabColor &second);

// The display colour of a colour text; text that is no colour shows as a neutral gray, so a bad
// value stays visible without failing.
RgbColor colorFromHex(QStringView text);

} // namespace tarvel
