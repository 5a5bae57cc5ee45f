#pragma once

#include <QString>

namespace tarvel {

// A file size as the duplicate screens show it: decimal units as file managers count them ("3.0 MB"),
// in the user's locale.
QString byteCountText(qint64 bytes);

} // namespace tarvel
