/*
 * Paints a one-page PDF in units of one point.
 */
#include "support/pdffixtures.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace tarvel::test {

bool writeHalfRedPdf(const QString &path, QSizeF pagePoints) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(pagePoints, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72); // one device unit per point
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // A page of 200 x 100 points gets a rectangle from x 100, 100 wide and 100 high.
    painter.fillRect(QRectF(pagePoints.width() / 2, 0, pagePoints.width() / 2, pagePoints.height()), Qt::red);
    return painter.end();
}

} // namespace tarvel::test
