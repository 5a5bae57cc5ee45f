/*
 * Reads colour texts into RGB and converts RGB to Lab, where colours can be compared by plain
 * distance. A text passes through hexToRGB, which yields components that are exact multiples of
 * 1/255; rgbToLab then undoes the gamma encoding, mixes the channels into XYZ and compresses these
 * into L, a and b. The only shared state is a constant lookup table.
 */
#include "model/colorspace.h"

#include <array>
#include <cmath>

namespace tarvel {

int hexDigitValue(QChar character) {
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

namespace {

constexpr RgbColor standardGray{0.5, 0.5, 0.5};

// Base-16 digits as an unsigned number. One leading sign is allowed, as unsigned number parsing
// usually allows it: "+" freely, "-" only when the number is zero.
std::optional<quint32> parseUnsignedHex(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Eight digits fill 32 bits, so the loop below cannot overflow. A sign on its own leaves no
    // digits and fails here too.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar character : text) {
        const int digit = hexDigitValue(character);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

double linearisedExactly(double component) {
    return component > 0.04045 ? std::pow((component + 0.055) / 1.055, 2.4) : component / 12.92;
}

// The 256 components of a hex colour come from a table: a colour filter converts every palette entry
// of the library, and the power function was most of that work. Other values are computed.
double linearised(double component) {
    // Filled once, on the first call; the language makes that safe when several threads arrive
    // together.
    static const std::array<double, 256> byLevel = [] {
        std::array<double, 256> table{};
        for (size_t level = 0; level < table.size(); ++level)
            table[level] = linearisedExactly(double(level) / 255.0);
        return table;
    }();
    const long level = std::lround(component * 255);
    // The exact comparison works because hexToRGB divides by 255.0 just as the table does. A
    // component of 0.5 rounds to level 128, but 128/255 is not 0.5, so it is computed instead.
    if (level >= 0 && level <= 255 && double(level) / 255.0 == component)
        return byLevel[size_t(level)];
    return linearisedExactly(component);
}

double labCompanding(double ratio) {
    // The straight line replaces the cube root near black, and meets it at about 0.2069 where the
    // two join.
    return ratio > 0.008856 ? std::pow(ratio, 1.0 / 3.0) : (903.3 * ratio + 16) / 116;
}

} // namespace

std::optional<RgbColor> hexToRGB(QStringView text) {
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // Counts a sign as one of the six: "+12345" passes and reads as 0x012345, giving 1/255, 35/255
    // and 69/255.
    if (digits.size() != 6)
        return std::nullopt;
    const std::optional<quint32> value = parseUnsignedHex(digits);
    if (!value)
        return std::nullopt;
    return RgbColor{((*value >> 16) & 0xFF) / 255.0, ((*value >> 8) & 0xFF) / 255.0, (*value & 0xFF) / 255.0};
}

LabColor rgbToLab(double r, double g, double b) {
    const double red = linearised(r);
    const double green = linearised(g);
    const double blue = linearised(b);

    const double x = 0.4124564 * red + 0.3575761 * green + 0.1804375 * blue;
    const double y = 0.2126729 * red + 0.7151522 * green + 0.072175 * blue;
    const double z = 0.0193339 * red + 0.119192 * green + 0.9503041 * blue;

    // Each value is divided by that of the white point, whose y is 1. White thus gives ratios of
    // about 1 and L = 100; black gives 16/116 for all three, so L = 0.
    const double fx = labCompanding(x / 0.95047);
    const double fy = labCompanding(y);
    const double fz = labCompanding(z / 1.08883);
    return LabColor{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double cie76Distance(const LabColor &first, const LabColor &second) {
    const double dl = first.l - second.l;
    const double da = first.a - second.a;
    const double db = first.b - second.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

RgbColor colorFromHex(QStringView text) {
    return hexToRGB(text).value_or(standardGray);
}

} // namespace tarvel
