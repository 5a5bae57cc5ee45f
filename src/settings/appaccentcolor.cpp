#include "settings/appaccentcolor.h"

#include <array>

namespace tarvel {

namespace {

struct AccentHexPair {
    const char *dark;
    const char *light;
};

// The named colours' accent shades, in their order.
constexpr std::array<AccentHexPair, namedColorCount> accentTable{{
    {"#F87171", "#DC2626"}, // red
    {"#FB923C", "#EA580C"}, // orange
    {"#FBBF24", "#D97706"}, // amber
    {"#FACC15", "#CA8A04"}, // yellow
    {"#A3E635", "#65A30D"}, // lime
    {"#4ADE80", "#16A34A"}, // green
    {"#34D399", "#059669"}, // emerald
    {"#2DD4BF", "#0D9488"}, // teal
    {"#22D3EE", "#0891B2"}, // cyan
    {"#38BDF8", "#0284C7"}, // sky
    {"#60A5FA", "#2563EB"}, // blue
    {"#818CF8", "#4F46E5"}, // indigo
    {"#A78BFA", "#7C3AED"}, // violet
    {"#C084FC", "#9333EA"}, // purple
    {"#E879F9", "#C026D3"}, // fuchsia
    {"#F472B6", "#DB2777"}, // pink
}};

} // namespace

QString accentHex(AppAccentColor accent, bool isDark) {
    const AppAccentColor named = accent == AppAccentColor::defaultColor ? AppAccentColor::blue : accent;
    const AccentHexPair &pair = accentTable.at(std::size_t(named) - std::size_t(AppAccentColor::red));
    return QString::fromLatin1(isDark ? pair.dark : pair.light);
}

} // namespace tarvel
