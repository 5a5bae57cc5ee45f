#pragma once

#include <QString>

namespace tarvel {

// The user default that keeps the grid's thumbnail size between launches; the toolbar's slider and the
// content view read and write the same value.
inline const QString thumbnailSizeKey = QStringLiteral("thumbnailSize");

} // namespace tarvel
