#pragma once

#include <QSizeF>
#include <QString>

namespace tarvel::test {

// Writes a one-page PDF of `pagePoints` (1/72 inch) whose right half is painted red and whose left half
// is left unpainted, so a reader shows where it drew the page and what it put under it. True on success.
bool writeHalfRedPdf(const QString &path, QSizeF pagePoints);

} // namespace tarvel::test
