#pragma once

#include <QColor>

// The desktop-neutral stand-ins for the platform's named system colours, which some token colours
// fall back to. Each has a light and a dark shade, as the platform's own do.
namespace tarvel::systemcolors {

QColor red(bool isDark);
QColor orange(bool isDark);
QColor yellow(bool isDark);
QColor green(bool isDark);
QColor teal(bool isDark);
QColor blue(bool isDark);
QColor indigo(bool isDark);
QColor purple(bool isDark);
QColor pink(bool isDark);
QColor gray(bool isDark);
// The window and control backgrounds of the platform's own look.
QColor windowBackground(bool isDark);
QColor controlBackground(bool isDark);

} // namespace tarvel::systemcolors
