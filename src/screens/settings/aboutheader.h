#pragma once

#include "screens/settings/aboutservices.h"

#include <QFont>

class QLabel;
class QWidget;

namespace tarvel {

// The pieces both About surfaces open with: the application icon (none when the application has none), the
// name and the version line.
namespace aboutheader {

QLabel *makeIcon(const AboutServices &services, int side, QWidget *parent); // null without an icon
QLabel *makeName(const QFont &font, QWidget *parent);
QLabel *makeVersion(const AboutServices &services, QWidget *parent);

QFont smallFont(); // "font-size.xs", 12 by default
QFont bodyFont();  // "font-size.s", 13 by default

} // namespace aboutheader

} // namespace tarvel
