#pragma once

#include <QString>

namespace tarvel {

// A count with the noun in the form that goes with it, for sentences the user reads: "1 asset", "3 assets",
// "0 assets". One form for one and another for many, never "asset(s)".
//   countedText(trashed.size(), tr("asset"), tr("assets"))
QString countedText(qint64 count, const QString &one, const QString &many);

} // namespace tarvel
