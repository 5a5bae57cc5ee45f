#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace tarvel {

// The colour of a palette or filter text such as "#1A2B3C" or "1A2B3C80": blanks and line breaks around
// it and every "#" are dropped; the rest must be 6 (RRGGBB, opaque) or 8 (RRGGBBAA) characters long. The
// number is read from its start (an optional "0x", then hexadecimal digits up to the first other
// character), so "0x1234" reads as 0x001234; a text with no digit there, or of another length, is none.
std::optional<QColor> colorFromHexText(QStringView text);

} // namespace tarvel
